// The pages and replies of the marketplace as it answers in 2026: a result page
// that is an application shell whose script asks the search service for the
// list and draws product cards, the service's JSON, the word services' JSON
// and the risk page a shopper passes by hand.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace_double/fake_pages.h"

namespace velmora::demo {

// The class names of one page load. The marketplace's are hashed style-module
// names; ours get a random suffix on every load, so nothing may rely on them.
struct PageClasses {
    std::string header;
    std::string list;     // the result list: every result card goes in here
    std::string card;     // plugin_goodsCardWrapper_…
    std::string ad;       // an ad card's extra class; it holds "_ad_"
    std::string adLabel;  // the span reading 广告
    std::string image;
    std::string price;
    std::string name;  // the name link, which shows its title attribute by style
    std::string shop;
    std::string loading;
    std::string pager;
    std::string recommend;  // the recommendation box after the list
    std::string recommendList;
    std::string noResult;
    std::string busy;  // the "too frequent" notice
};

// Fresh names, each with a random suffix.
PageClasses RandomClasses(std::mt19937_64& random);

// One product as the search service sends it.
struct Ware {
    std::string skuId;
    std::string wareName;  // plain text
    std::string imageurl;  // a path under the image host
    std::string jdPrice;
    bool isAd = false;
};
Ware WareOf(const testing::FakeProduct& product, bool ad);

// A title written as markup (tags, entities, promotion words, TABs) as plain
// text on one line, the way the service names a product.
std::string PlainTitle(std::string_view titleHtml);

// The card markup the page's script puts into the list for each product, with
// the placeholders {sku}, {point}, {title}, {image} and {price}. The page holds
// both templates in its configuration and the script only fills them in: the
// title goes into the name link's title attribute and the image's alt, nowhere
// else; an ad card carries the ad class and a 广告 label.
std::string CardTemplate(const PageClasses& classes, bool ad);
// A template filled as the script fills it: each known placeholder replaced by
// its value with & < > " escaped, in one pass; anything else left as written.
std::string FilledCard(std::string_view cardTemplate, const Ware& ware, std::string_view point);
// What the script writes after the list when the service lists nothing, into
// the configuration's "nothing" template's {message}. The script holds it as
// escapes, so the page as served does not read as that notice.
inline constexpr std::string_view kNothingFound = "抱歉，没有找到相关的商品";

// One call the page makes to the search service: marketplace page and first place.
struct ListCall {
    int page = 1;
    int s = 1;
};

struct Shell2026 {
    std::string keyword;
    bool salesOrder = false;
    std::string user;
    int userPage = 1;             // below 1 the page shows no page number
    std::vector<ListCall> calls;  // in loading order: the second when scrolled near the end
    std::string apiAddress;       // http://api.m.jd.com/api
    std::string seed;             // goes into the script's signature
    std::string signIn;           // where to go when the service says the session is gone
    std::string previous;         // the user page before; empty on the first
    std::string next;             // the user page after; empty on the last
    std::string signOut;
    std::vector<Ware> recommended;  // the recommendation box, drawn after the first call
    PageClasses classes;
};

// The page as served: <div id="root"></div>, window.searchMainConfig and the script.
std::string SearchShell2026(const Shell2026& shell);
// The markup the script first puts into #root: the header, an empty list, the
// loading bar, the pager (hidden) and an empty recommendation box.
std::string ShellLayout(const Shell2026& shell);
// How close to the list's end (px) the shopper scrolls before the second call.
inline constexpr int kNearListEnd = 600;

// The shell answered to a burst of result pages: the notice instead of products.
std::string BusyShell2026(std::string_view keyword, const PageClasses& classes);
inline constexpr std::string_view kBusyNotice = "抱歉由于访问频繁导致无法搜索，请稍后再试！";

// {"code":0,"data":{"page":P,"wareList":[…]}}
std::string SearchWareJson(const std::vector<Ware>& wares, int page);
// The reply of a risk decision: code 605, no list.
std::string RiskDecisionJson();

// A list of {keywordType, searchKey, keyword}.
std::string RelatedWordsJson(const std::vector<std::string>& words);
// [{"key":…,"qre":N}, …, {"version":…}] with newjson=1, else [{"keyword":…,"qresult":N}].
std::string SuggestionsJson(const std::vector<testing::Suggestion>& suggestions, bool newJson);

// The page of a risk decision; its link to `passAddress` passes it.
std::string RiskPage(std::string_view passAddress);

}  // namespace velmora::demo
