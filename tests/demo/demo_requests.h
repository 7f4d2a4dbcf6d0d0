// Asking the demo marketplace for the marketplace's addresses the way the program
// asks its proxy, and reading the answers as the program does.
#pragma once

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo_market.h"
#include "demo/json_value.h"
#include "marketplace_double/http_exchange.h"
#include "ranking/reading/page_kind.h"
#include "web/hosts.h"

namespace velmora::demo {

// A known product names itself where a case fails.
inline void PrintTo(const KnownProduct& known, std::ostream* os) {
    *os << Describe(known);
}

inline const web::MarketplaceHosts kHosts;

// Past the shortest gap between two result page loads, so walks are never asked to verify.
inline constexpr std::chrono::milliseconds kCalmPace{2000};

inline const std::string kPhoneCase = "%E6%89%8B%E6%9C%BA%E5%A3%B3";  // 手机壳

// The documented places of products on keyword result pages.
std::vector<KnownProduct> KeywordSightings();

// A member of a JSON object; null when absent or when `object` is none.
const JsonValue& Member(const JsonValue& object, std::string_view key);

// A clock the tests move by hand; the calendar starts at noon (UTC) on 1 June 2024.
class SteppedClock {
  public:
    TodayClock Clock() {
        using std::chrono::milliseconds;
        return {[this] { return std::chrono::steady_clock::time_point(milliseconds(ms_.load())); },
                [this] {
                    return std::chrono::sys_days{std::chrono::year{2024} / 6 / 1} +
                           std::chrono::hours{12} + milliseconds(ms_.load());
                }};
    }
    void Advance(std::chrono::milliseconds step) { ms_ += step.count(); }

  private:
    std::atomic<long long> ms_{0};
};

// "host:port" of an absolute address.
std::string HostOf(const std::string& url);

struct Page {
    int status = 0;
    testing::HeaderList headers;
    std::string contentType;
    std::string contentEncoding;
    std::string text;  // decoded and in UTF-8, as the program reads it
};

// Asks the demo for `url` in absolute form, with a Host field, the offered
// compression when there is one and any further fields.
Page Get(const DemoMarket& market, const std::string& url, std::string_view acceptEncoding = "",
         const testing::HeaderList& fields = {});

// A search address as the program writes it, relevance or sales order.
std::string SearchUrl(std::string_view keyword, SearchOrder order, int page);

std::string ListUrl(std::string_view ids);

// What the program makes of a page that lists no products, loaded from `finalUrl`.
ranking::PageKind KindOf(const Page& page, const std::string& finalUrl);

std::string_view KindName(ranking::PageKind kind);

}  // namespace velmora::demo
