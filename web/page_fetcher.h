// Where the engine's pages come from: what a fetch is asked and answers, and
// the interface every way of fetching a page implements (the plain HTTP
// client, or a browser engine answering with the same record).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::web {

class CancelSource;

// Whether a request offers "Accept-Encoding: gzip, deflate". Which pages do is
// the marketplace source's choice, made where the page is described.
enum class Compression {
    None,
    Offered,
};

// Always a GET: the marketplace's pages are only ever read.
struct FetchRequest {
    std::string url;
    Compression compression = Compression::None;
    // Whatever the limits above, the fetch gives up here; one that starts after
    // it fails at once as a time-out.
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
    // The seller's stop of the check this fetch belongs to: when it fires the
    // fetch ends at once as cancelled, as it does when the program closes.
    const CancelSource* stop = nullptr;
    // Cookies this fetch sends in place of any of the same name the session
    // holds, for the marketplace's whole domain: the delivery area the seller
    // chose. None: the session's own.
    std::vector<std::pair<std::string, std::string>> cookies = {};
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
    Cancelled,   // the program is closing, or the seller stopped the check
    OffMarketplaceRedirect,
    RedirectLoop,  // more redirects than a page ever needs
    BadEncoding,   // a content coding that is unknown or does not decode
    Network,       // the connection broke or the reply made no sense
    // Only a browser engine fails these two ways:
    BrowserCrashed,  // the page's renderer process died
    Unsettled,       // the page was still building its list when the bound ran out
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
    // Where a browser engine saw the page's own list replies: the SKUs they
    // named, in the page's order, to check the cards read against. None where
    // no reply was seen (the plain client, or a page built without them).
    std::optional<std::vector<std::string>> listedSkus = std::nullopt;
};

class PageFetcher {
  public:
    virtual ~PageFetcher() = default;
    // Thread-safe; returns whatever happened as a value, never throws.
    virtual FetchResult Fetch(const FetchRequest& request) = 0;
    // When a user page started now must be read by, both halves together.
    virtual std::chrono::steady_clock::time_point UserPageDeadline() const = 0;
    // True for a browser engine: the first half's address shows the whole
    // user page once the shopper scrolls, because the page's own script loads
    // the second half, so asking for it again would be a second, unusual load.
    virtual bool LoadsSecondHalfItself() const { return false; }
    // How the status line names a browser that read the page ("Chromium 156");
    // empty for the plain client, which the seller did not choose to name.
    virtual std::string EngineName() const { return {}; }
    // The engine's stable name, kept with each check's record: "http" for
    // the plain client, "builtin" or "chromium" for a browser.
    virtual std::string EngineId() const { return "http"; }
};

}  // namespace velmora::web
