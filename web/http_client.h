// The one HTTP client of the program: plain GET requests that look like a
// shopper's browser, with cookies and connections shared by every fetch.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "web/cancel.h"
#include "web/cookie_jar.h"
#include "web/hosts.h"
#include "web/page_fetcher.h"
#include "web/proxy_route.h"

namespace velmora::web {

// All the time one page the seller asked for may take, both its halves
// together: twice what a single fetch may wait without progress, which a real
// page never comes near. A server that drips bytes ends here, not at the total
// limit of every fetch.
inline constexpr std::chrono::seconds kUserPageBudget{180};

struct HttpClientOptions {
    std::chrono::seconds connectTimeout{90};
    // A transfer that moves less than one byte per second for this long is cut.
    std::chrono::seconds stallTimeout{90};
    // Bounds the whole exchange: a server that drips a byte a second defeats
    // the stall limit.
    std::chrono::seconds totalTimeout{600};
    // What the queries give each user page (see kUserPageBudget); tests shorten it.
    std::chrono::milliseconds userPageBudget = kUserPageBudget;
    long maxRedirects = 10;
    // Redirects are followed only within these hosts and their parent domains
    // (besides the host a fetch starts at).
    MarketplaceHosts marketplace;
    // Caps both the bytes received and the decoded body; beyond it the fetch
    // fails, so a huge reply or a compression bomb cannot exhaust memory.
    std::size_t maxBodyBytes = std::size_t{64} << 20;
    // Fired when the program closes: it wakes every running fetch, which ends at once.
    const CancelSource* cancel = nullptr;
    // The seller's sign-in cookies (see cookie_jar.h), sent with every fetch
    // and read again when the file changes; empty: no jar.
    std::filesystem::path cookieJar;
    // Told on the fetching thread, before that fetch goes out, each time the
    // jar is read and has a problem the seller should hear of (anything but
    // None and Missing). Calls for one client never overlap; it must not fetch.
    std::function<void(const JarRead& problem)> onJarProblem;
    // Which proxy each request goes through; nothing: the environment's,
    // read once when the client is made (Options() then holds it).
    std::optional<ProxyRoute> proxy;
};

class HttpClient final : public PageFetcher {
  public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Thread-safe: any number of threads may fetch at once.
    FetchResult Fetch(const FetchRequest& request) override;
    // Now plus the user-page budget of the options.
    std::chrono::steady_clock::time_point UserPageDeadline() const override;

    const HttpClientOptions& Options() const { return options_; }

    // The latest reading of the cookie jar when it had a problem the seller
    // should hear of (its cookies left out); nothing when it read cleanly, is
    // missing or has not been read yet. A jar problem never fails a fetch: the
    // fetch goes out without the cookies that could not be used.
    std::optional<JarRead> LastJarProblem() const;

  private:
    struct Shared;
    // What the fetches share (cookies, connections, name lookups), made by the
    // first fetch: making it starts libcurl, which a window that never fetches
    // should not pay for.
    Shared& SharedState();

    // What the client knows of the jar it loaded last.
    struct JarState;
    // Loads the jar into the shared cookies when it changed since it was last
    // read; `easy` is a CURL handle on `shared` (a type kept out of this header).
    void LoadJarIfChanged(Shared& shared, void* easy);
    // A fetch with cookies of its own keeps a cookie store of its own: the
    // jar as it is, the request's cookies in place of those of their names.
    void LoadJarWith(void* easy, const std::string& url,
                     const std::vector<std::pair<std::string, std::string>>& cookies);

    HttpClientOptions options_;
    std::unique_ptr<JarState> jar_;
    std::once_flag sharedOnce_;
    std::unique_ptr<Shared> shared_;
};

// The page's text in UTF-8, or the empty text when anything failed.
std::string FetchPage(HttpClient& client, std::string_view url,
                      Compression compression = Compression::None);

}  // namespace velmora::web
