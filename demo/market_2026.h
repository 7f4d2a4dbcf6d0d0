// The demo marketplace as it answers in 2026: result pages for signed-in
// shoppers only, each an application shell whose script asks the search
// service (a signed JSON call, 30 products a call, two calls a user page) and
// draws cards with hashed class names; a "too frequent" notice for bursts, a
// risk page to pass by hand, nothing for automated browsers, and the word
// services in today's shapes. Category lists stay as they were, so the router
// answers those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "demo/catalogue.h"
#include "demo/pages_2026.h"
#include "demo/passport.h"
#include "demo/today_rules.h"
#include "marketplace_double/http_exchange.h"

namespace velmora::demo {

// The search service and the related-words service, on the host of the JSON services.
inline constexpr std::string_view kApiPath = "/api";
inline constexpr std::string_view kSearchWareFunction = "pc_search_searchWare";
inline constexpr std::string_view kRelatedWordsFunction = "pc_search_relwords";
// Passing a risk decision: GET with ReturnUrl, on the search host.
inline constexpr std::string_view kVerifyPassPath = "/verify/pass";
// The word that meets a risk decision until the session has passed one; after
// that it lists kVerifiedShows's products.
inline constexpr std::string_view kRiskWord = "验证";
inline constexpr std::string_view kVerifiedShows = "手机壳";
// The word whose result page is the "too frequent" notice at any pace.
inline constexpr std::string_view kBusyWord = "频繁";
// Products in the recommendation box after the list.
inline constexpr std::size_t kRecommended = 4;

struct Hosts2026 {
    std::string search;  // host names, lower case
    std::string api;
    std::string suggest;
};

class Market2026 {
  public:
    // The catalogue must outlive the market.
    Market2026(const Catalogue& catalogue, Hosts2026 hosts, TodayClock clock);

    // The answer to a request this mode gives its own way: result pages, the risk
    // page's pass, the JSON services, suggestions and the passport host. Nothing
    // for every other request. Safe to call from several threads.
    std::optional<testing::HttpReply> Answer(const testing::ReceivedRequest& request,
                                             std::string_view host);

  private:
    testing::HttpReply ResultPage(const testing::ReceivedRequest& request);
    testing::HttpReply PassVerification(const testing::ReceivedRequest& request);
    testing::HttpReply Api(const testing::ReceivedRequest& request);
    testing::HttpReply SearchWare(const testing::ReceivedRequest& request);
    testing::HttpReply Suggestions(const testing::ReceivedRequest& request) const;

    std::string SearchAddress(std::string_view keyword, bool salesOrder, int page) const;
    bool Verified(const std::string& session) const;
    // A seed for the page's signature; one given to a page that an automated
    // browser loaded is known again when the signature comes back.
    std::string NewSeed(bool automated);
    bool AutomatedSeed(std::string_view seed) const;
    PageClasses NewClasses();

    const Catalogue& catalogue_;
    Hosts2026 hosts_;
    TodayClock clock_;
    LoadWatch loads_;
    mutable std::mutex mutex_;  // guards verified_ and random_
    std::set<std::string, std::less<>> verified_;
    std::mt19937_64 random_;
    std::uint64_t seedKey_;
    Passport passport_;  // last: it tells loads_ and verified_ of every signing out
};

}  // namespace velmora::demo
