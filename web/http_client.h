// The one HTTP client of the program: plain GET requests that look like a
// shopper's browser, with cookies and connections shared by every fetch.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "web/cancel.h"

namespace velmora::web {

struct HttpClientOptions {
    std::chrono::seconds connectTimeout{90};
    // A transfer that moves less than one byte per second for this long is cut.
    std::chrono::seconds stallTimeout{90};
    // Bounds the whole exchange: a server that drips a byte a second defeats
    // the stall limit.
    std::chrono::seconds totalTimeout{600};
    long maxRedirects = 10;
    // Caps both the bytes received and the decoded body; beyond it the fetch
    // fails, so a huge reply or a compression bomb cannot exhaust memory.
    std::size_t maxBodyBytes = std::size_t{64} << 20;
    // Fired when the program closes: every running fetch ends within about a second.
    const CancelSource* cancel = nullptr;
};

struct FetchRequest {
    std::string url;
    std::string method = "GET";
    bool compress = false;  // offer "Accept-Encoding: gzip, deflate"
};

struct FetchResult {
    bool ok = false;   // the exchange completed and the body decoded
    long status = 0;   // HTTP status of the final response
    std::string body;  // decoded and converted to UTF-8; empty unless ok
    std::string contentType;
    std::string effectiveUrl;
    bool cancelled = false;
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

}  // namespace velmora::web
