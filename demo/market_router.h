// Answers requests for the marketplace's services from the sample catalogue, the
// way the real hosts answer them, for a client that reaches us as its HTTP proxy.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "demo/catalogue.h"
#include "demo/market_2026.h"
#include "demo/today_market.h"
#include "demo/today_rules.h"
#include "marketplace_double/http_exchange.h"
#include "web/hosts.h"

namespace velmora::demo {

// What the search host answers for a keyword: results, or one of the pages the
// marketplace sends instead. 登录 redirects to the passport host's login page,
// 验证 is a verification page, 频繁 a rate-limit notice, 脚本 a script-built page
// without products, and 广告 the results of kAdsShownFor in the later markup
// with every kAdEvery-th product an ad, starting with the first.
enum class ServedKind { Results, SignIn, Verification, RateLimit, ScriptShell, LaterMarkupWithAds };
ServedKind PageKindForWord(std::string_view keyword);

inline constexpr std::string_view kAdsShownFor = "手机壳";
inline constexpr std::size_t kAdEvery = 6;

// How the marketplace answers: Classic as it did until 2023, every page open to
// anyone and written whole by the server; Today2023 as it did from 2024 (see
// TodayMarket), Today2026 as it does now (see Market2026).
enum class MarketMode { Classic, Today2023, Today2026 };

class MarketRouter {
  public:
    // The catalogue must outlive the router. The clock is the today mode's.
    explicit MarketRouter(const Catalogue& catalogue, MarketMode mode = MarketMode::Classic,
                          TodayClock clock = {}, const web::MarketplaceHosts& hosts = {});

    // Picks the service by the host the request is for (an absolute-form target, as a
    // proxy receives it, or else the Host field), then answers by path. Unknown hosts
    // and paths get a 404 page; the bare address of the demo itself gets an index page.
    // Safe to call from several threads.
    testing::HttpReply Route(const testing::ReceivedRequest& request) const;

  private:
    testing::HttpReply ServiceReply(const testing::ReceivedRequest& request,
                                    const std::string& host) const;
    testing::HttpReply SearchReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply ListReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply SuggestionReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply RelationalReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply IndexReply() const;

    const Catalogue& catalogue_;
    std::string searchHost_;
    std::string listHost_;
    std::string suggestHost_;
    std::string relationalHost_;
    // Only in the later modes, one of them; each keeps its sessions and load times
    // under its own lock.
    std::unique_ptr<TodayMarket> today_;
    std::unique_ptr<Market2026> market2026_;
};

}  // namespace velmora::demo
