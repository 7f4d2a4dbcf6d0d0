// The one HTTP client of the program: plain GET requests that look like a
// shopper's browser, with cookies and connections shared by every fetch.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/cancel.h"
#include "web/hosts.h"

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
};

struct FetchRequest {
    std::string url;
    std::string method = "GET";
    bool compress = false;  // offer "Accept-Encoding: gzip, deflate"
    // Whatever the limits above, the fetch gives up here; one that starts after
    // it fails at once as a time-out.
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
};

// Why a fetch failed, for the seller and for logs.
enum class FetchFailure {
    None,
    BadAddress,  // empty, malformed, or a scheme other than http and https
    Timeout,     // a limit or the request's deadline ran out
    Refused,     // nothing listens there
    Dns,         // the host name did not resolve
    Tls,         // no trusted secure connection
    TooLarge,    // the body, or what it inflates to, is beyond the cap
    Cancelled,   // the program is closing
    OffMarketplaceRedirect,
    RedirectLoop,  // more redirects than a page ever needs
    BadEncoding,   // a content coding that is unknown or does not decode
    Network,       // the connection broke or the reply made no sense
};

// A short stable name: "timeout", "off-marketplace-redirect", ...
std::string_view FetchFailureName(FetchFailure failure);

struct FetchResult {
    bool ok = false;   // the exchange completed and the body decoded
    long status = 0;   // HTTP status of the final response
    std::string body;  // decoded and converted to UTF-8; empty unless ok
    std::string contentType;
    std::string effectiveUrl;
    bool cancelled = false;
    FetchFailure failure = FetchFailure::None;
};

class HttpClient {
  public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Thread-safe: any number of threads may fetch at once.
    FetchResult Fetch(const FetchRequest& request);

    const HttpClientOptions& Options() const { return options_; }

  private:
    struct Shared;
    HttpClientOptions options_;
    std::unique_ptr<Shared> shared_;
};

// The page's text in UTF-8, or the empty text when anything failed. The method
// is "GET" whatever is passed; the compression flag offers gzip and deflate.
std::string FetchPage(HttpClient& client, std::string_view url, std::string_view method = "GET",
                      bool compress = false);
// The same for a whole request, for instance one with a deadline.
std::string FetchPage(HttpClient& client, const FetchRequest& request);

// When a user page starting now must be done, by the client's budget.
std::chrono::steady_clock::time_point UserPageDeadline(const HttpClient& client);

}  // namespace velmora::web
