// The demo marketplace's 2026 mode, through the demo as the program's proxy:
// the signed search service behind the result page's shell, the cards its
// script draws (rendered here from the page's own templates, as the script
// fills them), bursts, the risk page, automated browsers and the word services.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo_market.h"
#include "demo/json_value.h"
#include "demo/market_2026.h"
#include "demo/pages_2026.h"
#include "marketplace_double/header_lookup.h"
#include "ranking/keyword/result_page.h"
#include "ranking/reading/card_markup.h"
#include "ranking/reading/page_kind.h"
#include "ranking/reading/page_reading.h"
#include "tests/demo/demo_requests.h"
#include "tests/demo/proxy_client.h"
#include "titles/hot_words.h"
#include "titles/service_replies.h"
#include "web/codec.h"
#include "web/escape.h"
#include "web/regex_object.h"

namespace velmora::demo {
namespace {

using std::chrono::milliseconds;
using testing::HeaderValue;

// The ordinary browser agent. The headless agent below differs only by the Headless prefix on the
// product token, and AutomatedBrowserTest shows that prefix on either request empties the list.
constexpr std::string_view kBrowser =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36";
constexpr std::string_view kHeadless =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "HeadlessChrome/126.0.0.0 Safari/537.36";
// The page's configuration, as its script reads it.
std::optional<JsonValue> ShellConfig(std::string_view page) {
    // The configuration is the text between this assignment and the next ";</script>". Either
    // marker missing gives nullopt, and otherwise the result is whatever ParseJson makes of that
    // text.
    constexpr std::string_view kOpen = "window.searchMainConfig = ";
    const auto at = page.find(kOpen);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto start = at + kOpen.size();
    const auto end = page.find(";</script>", start);
    return end == std::string_view::npos ? std::nullopt
                                         : ParseJson(page.substr(start, end - start));
}

// s is the 1-based index of the page's first result at 30 a page, so page 5 gives s = 121; psort
// is "3" for sales and "0" otherwise.
std::string SearchBody(std::string_view keyword, int page, bool sales) {
    return "{\"keyword\":" + web::JsonString(keyword) + ",\"page\":" + std::to_string(page) +
           ",\"s\":" + std::to_string((page - 1) * 30 + 1) + ",\"psort\":\"" + (sales ? "3" : "0") +
           "\"}";
}

// The timestamp is fixed. The signature goes last and is dropped when withH5st is false, which
// lets the gate cases tell a missing signature from an empty one.
std::string SearchWareUrl(std::string_view body, std::string_view h5st, bool withH5st = true) {
    return "http://api.m.jd.com/api?functionId=pc_search_searchWare&appid=search-pc-java"
           "&client=pc&clientVersion=1.0.0&t=1767225600000&body=" +
           web::UrlEncode(body, true, true) +
           (withH5st ? "&h5st=" + web::UrlEncode(h5st, true, true) : "");
}

// The signature as the page's script writes it around its seed; the service
// reads only the seed out of it.
std::string SignatureWith(std::string_view seed) {
    return "1767225600000;" + std::string(seed) + ";f06cc;0badc0de;5.1";
}

// One listed ware as the tests compare it; ad holds only when isAd is the number 1.
struct WareRow {
    std::string sku;
    std::string name;
    bool ad = false;
};

std::vector<WareRow> WareRows(const JsonValue& reply) {
    std::vector<WareRow> rows;
    // A reply without data or wareList gives an empty list through Member's null value, so a
    // refused or empty reply yields no rows.
    for (const JsonValue& ware : Member(Member(reply, "data"), "wareList").items) {
        rows.push_back({Member(ware, "skuId").text, Member(ware, "wareName").text,
                        Member(ware, "isAd").number == 1});
    }
    return rows;
}

// Brace-initialised, so the value order must follow Ware's members: sku, name, image, price, ad.
Ware WareOfJson(const JsonValue& ware) {
    return {Member(ware, "skuId").text, Member(ware, "wareName").text,
            Member(ware, "imageurl").text, Member(ware, "jdPrice").text,
            Member(ware, "isAd").number == 1};
}

// Puts `markup` at the end of the div with exactly this class, as the script's
// insertAdjacentHTML('beforeend') does; its end is the "</div>" that balances it.
void AppendInto(std::string& page, std::string_view className, std::string_view markup) {
    const std::string opening = "<div class=\"" + std::string(className) + "\">";
    const auto open = page.find(opening);
    // An ASSERT in a void function returns on failure and leaves page unchanged.
    ASSERT_NE(open, std::string::npos) << opening;
    std::size_t at = open + opening.size();
    // Depth counts open divs. A "<div" found before the next "</div>" opens one more, and each
    // close ends one. For <div class="x"><div></div></div>, the first close brings depth to 1 and
    // the second to 0, so the markup goes before the outer close.
    for (int depth = 1;;) {
        const auto inner = page.find("<div", at);
        const auto close = page.find("</div>", at);
        ASSERT_NE(close, std::string::npos) << opening;
        if (inner < close) {
            ++depth;
            // Steps past the 4 characters of "<div" so the same tag is not found again.
            at = inner + 4;
        } else if (--depth == 0) {
            page.insert(close, markup);
            return;
        } else {
            // 6 is the length of "</div>".
            at = close + 6;
        }
    }
}

// Fixture with one demo market in its 2026 mode, built with port 0 and driven by a clock the tests
// advance by hand. Requests go through Get with gzip and deflate offered and a browser agent
// unless a case picks another.
class Market2026Test : public ::testing::Test {
  protected:
    // Signs in through the passport host's form; the session as a Cookie field's value.
    std::string SignIn(std::string_view user = "tester") {
        // Posts the sign-in form to the passport host with a URL-encoded user name; a different
        // user gives a second, separate session.
        const RawResponse reply = RawRequest(
            market.Port(), "POST", "http://passport.jd.com" + std::string(kSignInServicePath),
            {{"Host", "passport.jd.com"}, {"Content-Type", "application/x-www-form-urlencoded"}},
            "loginname=" + web::UrlEncode(user, true, true) + "&nloginpwd=pw");
        // The sign-in reply must be a 303 carrying the session in Set-Cookie.
        EXPECT_EQ(reply.status, 303);
        const std::string cookie = HeaderValue(reply.headers, "Set-Cookie").value_or("");
        // Keeps only the name=value part before the first ';'. With no Set-Cookie the result is an
        // empty string, which Load then treats as signed out.
        return cookie.substr(0, cookie.find(';'));
    }

    Page Load(const std::string& url, const std::string& cookie,
              std::string_view agent = kBrowser) {
        // An empty cookie sends no Cookie field at all, which is how the tests act signed out.
        testing::HeaderList fields = {{"User-Agent", std::string(agent)}};
        if (!cookie.empty()) {
            fields.emplace_back("Cookie", cookie);
        }
        return Get(market, url, "gzip, deflate", fields);
    }

    // A result page loaded at a calm pace, and its configuration.
    std::pair<Page, JsonValue> Shell(const std::string& url, const std::string& cookie,
                                     std::string_view agent = kBrowser) {
        // Advancing by kCalmPace before each load keeps two shells in a row from counting as a
        // burst.
        clock.Advance(kCalmPace);
        Page page = Load(url, cookie, agent);
        EXPECT_EQ(page.status, 200) << url;
        auto config = ShellConfig(page.text);
        EXPECT_TRUE(config.has_value()) << page.text.substr(0, 400);
        // If the configuration is missing, the test has already failed; an empty JsonValue is
        // returned so later Member lookups find nothing.
        return {std::move(page), config.value_or(JsonValue{})};
    }

    // The service's reply to one of the calls the configuration names, made as
    // the script makes it.
    JsonValue Call(const JsonValue& config, std::size_t index, const std::string& cookie,
                   std::string_view agent = kBrowser) {
        // at throws when index is past the configuration's calls list.
        const JsonValue& call = Member(config, "calls").items.at(index);
        // The body is rebuilt from the configuration, not from SearchBody, so page, s and psort
        // are the ones the page told the script to use. The numbers are cast to int so they are
        // written without a fraction.
        const std::string body =
            "{\"keyword\":" + web::JsonString(Member(config, "keyword").text) +
            ",\"page\":" + std::to_string(static_cast<int>(Member(call, "page").number)) +
            ",\"s\":" + std::to_string(static_cast<int>(Member(call, "s").number)) +
            ",\"psort\":" + web::JsonString(Member(config, "psort").text) + "}";
        // The signature wraps the page's own seed, as the script's would.
        const Page reply =
            Load(SearchWareUrl(body, SignatureWith(Member(config, "seed").text)), cookie, agent);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, "application/json;charset=utf-8");
        auto json = ParseJson(reply.text);
        EXPECT_TRUE(json.has_value()) << reply.text.substr(0, 300);
        return json.value_or(JsonValue{});
    }

    // The page as a browser shows it once both calls came in: what the script
    // does, step by step, with the page's own layout and card templates.
    std::string Rendered(const Page& shell, const JsonValue& config,
                         const std::vector<JsonValue>& replies) {
        // Works on a copy of the shell's text. The layout goes right after the root div's opening
        // tag, and each call's cards are then appended inside the list div that the layout
        // provides.
        std::string page = shell.text;
        const std::string root = "<div id=\"root\">";
        page.insert(page.find(root) + root.size(), Member(config, "layout").text);
        const JsonValue& classes = Member(config, "classes");
        const JsonValue& cards = Member(config, "cards");
        for (std::size_t call = 0; call < replies.size(); ++call) {
            // Point ids are "<market page>_<place from 1>", so the third ware of the call for page
            // 5 gets "5_3".
            const int marketPage =
                static_cast<int>(Member(Member(config, "calls").items.at(call), "page").number);
            std::string markup;
            int index = 0;
            for (const JsonValue& ware : Member(Member(replies[call], "data"), "wareList").items) {
                const Ware w = WareOfJson(ware);
                // Ads are filled from the ad template and every other ware from the plain one.
                markup += FilledCard(Member(cards, w.isAd ? "ad" : "plain").text, w,
                                     std::to_string(marketPage) + "_" + std::to_string(++index));
            }
            AppendInto(page, Member(classes, "list").text, markup);
            // The recommendation box is filled once, after the first call's cards, with plain
            // cards numbered rec_1, rec_2 and on; with no replies it stays empty.
            if (call == 0) {
                std::string box;
                int place = 0;
                for (const JsonValue& ware : Member(config, "recommend").items) {
                    box += FilledCard(Member(cards, "plain").text, WareOfJson(ware),
                                      "rec_" + std::to_string(++place));
                }
                AppendInto(page, Member(classes, "recommendList").text, box);
            }
        }
        return page;
    }

    SteppedClock clock;
    // Declared after clock because members are built in declaration order, so clock exists when
    // its Clock() is handed to the market.
    DemoMarket market{0, MarketMode::Today2026, clock.Clock()};
};

// --- The search service's gate -------------------------------------------------

struct GateCase {
    const char* name;
    bool signedIn;
    bool withH5st;
    std::string h5st;
    std::string cookie;  // instead of a session, when not signed in
};

void PrintTo(const GateCase& row, std::ostream* out) {
    *out << row.name;
}

// Each case sends one search-service call that must be refused with a 403 and an empty body.
class SearchServiceGateTest : public Market2026Test,
                              public ::testing::WithParamInterface<GateCase> {};

TEST_P(SearchServiceGateTest, RefusesWithAnEmptyForbidden) {
    const GateCase& gate = GetParam();
    // The signed-in cases lack a usable signature. The signed-out cases carry a seed-form
    // signature but either no cookie or a session the demo never issued.
    const std::string cookie = gate.signedIn ? SignIn() : gate.cookie;
    const Page reply =
        Load(SearchWareUrl(SearchBody("手机壳", 1, false), gate.h5st, gate.withH5st), cookie);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Y2026, SearchServiceGateTest,
    ::testing::Values(GateCase{"NoSignature", true, false, "", ""},
                      GateCase{"EmptySignature", true, true, "", ""},
                      GateCase{"NoSession", false, true, SignatureWith("0123456789abcdef"), ""},
                      GateCase{"UnknownSession", false, true, SignatureWith("0123456789abcdef"),
                               "thor=0123456789abcdef0123456789abcdef"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Market2026Test, AnySignatureWithASessionIsAnswered) {
    // A signed-in call whose signature is not in the seed form still gets code 0 and a full page
    // of 30 wares.
    const Page reply = Load(SearchWareUrl(SearchBody("手机壳", 1, false), "opaque"), SignIn());
    EXPECT_EQ(reply.status, 200);
    const auto json = ParseJson(reply.text);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(Member(*json, "code").number, 0);
    EXPECT_EQ(WareRows(*json).size(), 30u);
}

TEST_F(Market2026Test, ASignedOutResultPageGoesToSignIn) {
    // Without a cookie, a result page redirects to the sign-in address, with the whole page
    // address URL-encoded as ReturnUrl.
    const std::string url = SearchUrl("手机壳", SearchOrder::Relevance, 5);
    const Page page = Load(url, "");
    EXPECT_EQ(page.status, 302);
    EXPECT_EQ(HeaderValue(page.headers, "Location"),
              std::string(kSignInAddress) + "?ReturnUrl=" + web::UrlEncode(url, true, true));
}

// --- Two calls a user page, in the documented order ------------------------------

class Known2026Test : public Market2026Test, public ::testing::WithParamInterface<KnownProduct> {};

// A user page spans two market pages of 30. User page p asks market pages 2p − 1 and 2p, so user
// page 3 asks pages 5 and 6 with s = 121 and 151.
TEST_P(Known2026Test, TwoCallsListTheUserPageWithTheProductInItsPlace) {
    const KnownProduct& known = GetParam();
    const std::string cookie = SignIn();
    const int first = 2 * known.spot.page - 1;
    const auto [shell, config] = Shell(SearchUrl(known.query, known.order, first), cookie);
    // The loaded page holds only a script shell and no products, and the classifier must name it
    // so.
    EXPECT_EQ(KindName(KindOf(shell, "")), KindName(ranking::PageKind::ScriptShell));
    const auto& calls = Member(config, "calls").items;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(Member(calls[0], "page").number, first);
    EXPECT_EQ(Member(calls[0], "s").number, (first - 1) * 30 + 1);
    EXPECT_EQ(Member(calls[1], "page").number, first + 1);
    EXPECT_EQ(Member(calls[1], "s").number, first * 30 + 1);

    std::vector<WareRow> rows;
    for (std::size_t call = 0; call < 2; ++call) {
        const auto wares = WareRows(Call(config, call, cookie));
        // Each call must list exactly 30 wares, so a user page has 60 places.
        ASSERT_EQ(wares.size(), 30u);
        for (std::size_t i = 0; i < wares.size(); ++i) {
            // Every sixth of each call, from its first, is an ad.
            EXPECT_EQ(wares[i].ad, i % 6 == 0) << call << "/" << i;
        }
        rows.insert(rows.end(), wares.begin(), wares.end());
    }
    std::vector<std::string> expected;
    // The expected order is the demo catalogue's two search pages joined, which must equal the two
    // replies joined in call order.
    for (const int page : {first, first + 1}) {
        for (const auto& product : market.Products().SearchPage(known.query, known.order, page)) {
            expected.push_back(product.sku);
        }
    }
    std::vector<std::string> skus;
    std::optional<int> place;
    // place is the 1-based index, among the 60 joined rows, of the first match by SKU or by a name
    // containing the condition; later matches are ignored.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        skus.push_back(rows[i].sku);
        const bool match = known.matchBy == MatchBy::Sku
                               ? rows[i].sku == known.condition
                               : rows[i].name.find(known.condition) != std::string::npos;
        if (match && !place) {
            place = static_cast<int>(i) + 1;
        }
    }
    EXPECT_EQ(skus, expected);
    // An optional compared to the documented position, so a product that never matches fails here.
    EXPECT_EQ(place, known.spot.position);
}

// Instances are named by row index: Place0, Place1 and on.
INSTANTIATE_TEST_SUITE_P(Documented, Known2026Test, ::testing::ValuesIn(KeywordSightings()),
                         [](const auto& info) { return "Place" + std::to_string(info.index); });

// --- What the browser shows -------------------------------------------------------

TEST_F(Market2026Test, TheRenderedPageReadsAsTheListWithAdsAndTheBoxApart) {
    const std::string cookie = SignIn();
    const auto [shell, config] = Shell(SearchUrl("手机壳", SearchOrder::Relevance, 5), cookie);
    // Calls are made in configuration order, so replies[0] holds the shell's own market page and
    // replies[1] the next one.
    const std::vector<JsonValue> replies = {Call(config, 0, cookie), Call(config, 1, cookie)};
    const std::string page = Rendered(shell, config, replies);

    // Nothing the old readers looked for, and the title nowhere in the text.
    for (const std::string_view gone : {"J_goodsList", "gl-item", "p-name", "p-price"}) {
        EXPECT_EQ(page.find(gone), std::string::npos) << gone;
    }
    std::vector<WareRow> wares = WareRows(replies[0]);
    const auto second = WareRows(replies[1]);
    wares.insert(wares.end(), second.begin(), second.end());
    ASSERT_EQ(wares.size(), 60u);
    EXPECT_EQ(page.find(">" + wares[4].name + "<"), std::string::npos);

    web::RegexObject regex;
    // The program's user-page reader gets the whole rendered page. Its 60 rows must follow the
    // reply order, with positions 1 to 60, the same SKUs and titles, and ad flags kept.
    const auto rows = ranking::ReadUserPageProducts(regex, {page, page.size()}).rows;
    ASSERT_EQ(rows.size(), 60u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].position, static_cast<int>(i) + 1);
        EXPECT_EQ(rows[i].sku, wares[i].sku) << i;
        EXPECT_EQ(rows[i].title, wares[i].name) << i;
        EXPECT_EQ(rows[i].ad, wares[i].ad) << i;
    }
    EXPECT_EQ(rows[4].sku, "100012043978");

    // The card reader must count the 60 list cards as main and mark as side only the
    // recommendation box's cards, in the configuration's recommend order.
    const ranking::LaterMarkupReading cards = ranking::ReadCardMarkup(page);
    EXPECT_EQ(cards.mainCount, 60);
    std::vector<std::string> side;
    for (const ranking::MarkupProduct& product : cards.products) {
        if (product.side) {
            side.push_back(product.sku);
        }
    }
    std::vector<std::string> recommended;
    for (const JsonValue& ware : Member(config, "recommend").items) {
        recommended.push_back(Member(ware, "skuId").text);
    }
    // The box must hold exactly kRecommended wares.
    EXPECT_EQ(recommended.size(), kRecommended);
    EXPECT_EQ(side, recommended);
}

// Two loads of one address must get fresh class names, templates and seed. Both templates keep the
// wrapper prefix and the sku and point placeholders, and only the ad template carries the ad
// marker.
TEST_F(Market2026Test, ClassNamesChangeOnEveryLoad) {
    const std::string cookie = SignIn();
    const std::string url = SearchUrl("充电宝", SearchOrder::Sales, 1);
    const auto [firstPage, first] = Shell(url, cookie);
    const auto [secondPage, second] = Shell(url, cookie);
    const std::string& plain = Member(Member(first, "cards"), "plain").text;
    const std::string& ad = Member(Member(first, "cards"), "ad").text;
    EXPECT_NE(plain.find("class=\"plugin_goodsCardWrapper_"), std::string::npos) << plain;
    EXPECT_NE(plain.find("data-sku=\"{sku}\" data-point-id=\"{point}\""), std::string::npos);
    EXPECT_EQ(plain.find("_ad_"), std::string::npos);
    EXPECT_EQ(plain.find("广告"), std::string::npos);
    EXPECT_NE(ad.find("_ad_"), std::string::npos);
    EXPECT_NE(ad.find("\">广告</span>"), std::string::npos);

    EXPECT_NE(plain, Member(Member(second, "cards"), "plain").text);
    const JsonValue& before = Member(first, "classes");
    const JsonValue& after = Member(second, "classes");
    for (const std::string_view name : {"list", "recommendList", "loading", "pager"}) {
        // All four class names must differ between the two loads.
        EXPECT_NE(Member(before, name).text, Member(after, name).text) << name;
    }
    EXPECT_NE(Member(first, "seed").text, Member(second, "seed").text);
}

TEST(CardTemplate, FillsEachPlaceholderOnceAndEscapes) {
    const Ware ware{"100012043978", "A&B \"<x>\" {sku}", "jfs/t1/1.jpg", "9.90", true};
    // A fixed seed makes RandomClasses give the same classes on every run.
    std::mt19937_64 random(7);
    const PageClasses classes = RandomClasses(random);
    // The name is HTML-escaped in both title and alt, and a literal {sku} inside it is not filled
    // a second time.
    const std::string card = FilledCard(CardTemplate(classes, true), ware, "5_1");
    EXPECT_NE(card.find("title=\"A&amp;B &quot;&lt;x&gt;&quot; {sku}\""), std::string::npos);
    EXPECT_NE(card.find("alt=\"A&amp;B &quot;&lt;x&gt;&quot; {sku}\""), std::string::npos);
    EXPECT_NE(card.find("data-point-id=\"5_1\""), std::string::npos);
    const auto reading = ranking::ReadCardMarkup(card);
    ASSERT_EQ(reading.products.size(), 1u);
    EXPECT_TRUE(reading.products[0].ad);
    EXPECT_EQ(reading.products[0].sku, "100012043978");
}

// --- Automated browsers -------------------------------------------------------------

struct AgentCase {
    const char* name;
    std::string_view pageAgent;
    std::string_view callAgent;
    bool listed;
};

void PrintTo(const AgentCase& row, std::ostream* out) {
    *out << row.name;
}

class AutomatedBrowserTest : public Market2026Test,
                             public ::testing::WithParamInterface<AgentCase> {};

// Headless on either the page load or the service call is enough. The reply still says code 0 but
// lists no wares.
TEST_P(AutomatedBrowserTest, AHeadlessAgentGetsAnEmptyList) {
    const AgentCase& agent = GetParam();
    const std::string cookie = SignIn();
    const auto [shell, config] =
        Shell(SearchUrl("手机壳", SearchOrder::Relevance, 1), cookie, agent.pageAgent);
    const JsonValue reply = Call(config, 0, cookie, agent.callAgent);
    EXPECT_EQ(Member(reply, "code").number, 0);
    EXPECT_EQ(WareRows(reply).size(), agent.listed ? 30u : 0u);
    // The script looks at navigator.webdriver before it asks for anything.
    EXPECT_NE(shell.text.find("if (navigator.webdriver === true) {\n    showNothing();"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Y2026, AutomatedBrowserTest,
                         ::testing::Values(AgentCase{"Browser", kBrowser, kBrowser, true},
                                           AgentCase{"HeadlessCall", kBrowser, kHeadless, false},
                                           AgentCase{"HeadlessPage", kHeadless, kBrowser, false},
                                           AgentCase{"HeadlessBoth", kHeadless, kHeadless, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Market2026Test, AnEmptyListRendersAsNothingFound) {
    const std::string cookie = SignIn();
    // The first check asserts that this word gets an empty ware list, yet its page is still a
    // script shell.
    const auto [shell, config] = Shell(SearchUrl("雨伞", SearchOrder::Relevance, 1), cookie);
    const JsonValue reply = Call(config, 0, cookie);
    EXPECT_TRUE(WareRows(reply).empty());
    EXPECT_EQ(KindName(KindOf(shell, "")), KindName(ranking::PageKind::ScriptShell));
    // The script holds the notice as escapes and fills the page's template with it.
    std::string escaped;
    // Builds the notice from its code points and requires it to equal kNothingFound, so the page's
    // escaped literal and the constant agree.
    for (const char32_t c : {U'\u62b1', U'\u6b49', U'\uff0c', U'\u6ca1', U'\u6709', U'\u627e',
                             U'\u5230', U'\u76f8', U'\u5173', U'\u7684', U'\u5546', U'\u54c1'}) {
        web::AppendUtf8(escaped, static_cast<uint32_t>(c));
    }
    ASSERT_EQ(escaped, kNothingFound);
    EXPECT_NE(shell.text.find("var NOTHING_FOUND = '\\u62b1\\u6b49\\uff0c\\u6ca1\\u6709\\u627e"
                              "\\u5230\\u76f8\\u5173\\u7684\\u5546\\u54c1';"),
              std::string::npos);
    // Rendering with no replies leaves the list div empty. The page's nothing template, with
    // {message} filled, is then put right after that empty div, as the script does.
    std::string page = Rendered(shell, config, {});
    const std::string list =
        "<div class=\"" + Member(Member(config, "classes"), "list").text + "\"></div>";
    std::string notice = Member(config, "nothing").text;
    // 9 is the length of "{message}".
    notice.replace(notice.find("{message}"), 9, kNothingFound);
    page.insert(page.find(list) + list.size(), notice);
    // With the notice in place, the classifier must call the page a no-results page, not a shell.
    EXPECT_EQ(KindName(ranking::KindOfPageWithoutProducts(page, {})),
              KindName(ranking::PageKind::NoResults));
}

// --- Bursts and the risk page -----------------------------------------------------------

struct BurstCase {
    const char* name;
    milliseconds gap;
    std::string keyword;
    ranking::PageKind second;
};

void PrintTo(const BurstCase& row, std::ostream* out) {
    *out << row.name;
}

class BurstTest : public Market2026Test, public ::testing::WithParamInterface<BurstCase> {};

// The first load sets the time, and a second load of the same address gap later is the one judged.
// 999 ms gives the rate-limit page and 1000 ms a shell. The third case's word gets the busy page
// even 5 seconds apart.
TEST_P(BurstTest, ASecondPageWithinASecondShowsTheTooFrequentNotice) {
    const BurstCase& pace = GetParam();
    const std::string cookie = SignIn();
    const std::string url = SearchUrl(pace.keyword, SearchOrder::Relevance, 1);
    clock.Advance(kCalmPace);
    const Page first = Load(url, cookie);
    clock.Advance(pace.gap);
    const Page second = Load(url, cookie);
    // A busy page is still a 200, so only its content tells it apart.
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(KindName(KindOf(second, url)), KindName(pace.second));
    const bool busy = pace.second == ranking::PageKind::RateLimit;
    // A busy page carries kBusyNotice and no configuration; a shell carries a configuration and no
    // notice.
    EXPECT_EQ(second.text.find(kBusyNotice) != std::string::npos, busy);
    EXPECT_EQ(ShellConfig(second.text).has_value(), !busy);
}

INSTANTIATE_TEST_SUITE_P(Y2026, BurstTest,
                         ::testing::Values(BurstCase{"WithinASecond", milliseconds(999), "手机壳",
                                                     ranking::PageKind::RateLimit},
                                           BurstCase{"ASecondApart", milliseconds(1000), "手机壳",
                                                     ranking::PageKind::ScriptShell},
                                           BurstCase{"TheBusyWord", milliseconds(5000), "频繁",
                                                     ranking::PageKind::RateLimit}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shell, two calls 300 ms apart, and a reload 500 ms after the second call. That is 1100 ms after
// the shell but only 500 ms after a call, so the shell result shows that only page loads count
// toward the one-second gap.
TEST_F(Market2026Test, TheServiceCallsAreNoPageLoads) {
    const std::string cookie = SignIn();
    const std::string url = SearchUrl("手机壳", SearchOrder::Relevance, 1);
    const auto [shell, config] = Shell(url, cookie);
    clock.Advance(milliseconds(300));
    Call(config, 0, cookie);
    clock.Advance(milliseconds(300));
    Call(config, 1, cookie);
    clock.Advance(milliseconds(500));
    EXPECT_EQ(KindName(KindOf(Load(url, cookie), url)), KindName(ranking::PageKind::ScriptShell));
}

// The pass link's address on a risk page, as a browser follows it.
std::string PassAddress(std::string_view page) {
    // Takes the pass link's href up to its closing quote and turns each &amp; back into '&'; a
    // page without the link gives an empty string.
    constexpr std::string_view kLink = "<a id=\"J_verifyPass\" href=\"";
    const auto at = page.find(kLink);
    if (at == std::string_view::npos) {
        return {};
    }
    const auto start = at + kLink.size();
    std::string address(page.substr(start, page.find('"', start) - start));
    for (auto amp = address.find("&amp;"); amp != std::string::npos;
         amp = address.find("&amp;", amp + 1)) {
        address.replace(amp, 5, "&");
    }
    return address;
}

// The risk decision is held per session. The risk word's page is a verification page, and the
// service answers the same query with code 605. Following the pass link redirects back to the page
// and lets only that session through.
TEST_F(Market2026Test, ARiskPageIsPassedByItsLinkForTheSession) {
    const std::string cookie = SignIn();
    const std::string other = SignIn("second");
    const std::string url = SearchUrl(std::string(kRiskWord), SearchOrder::Relevance, 5);
    clock.Advance(kCalmPace);
    const Page risk = Load(url, cookie);
    EXPECT_EQ(risk.status, 200);
    EXPECT_EQ(KindName(KindOf(risk, url)), KindName(ranking::PageKind::Verification));
    EXPECT_NE(risk.text.find("验证一下，购物无忧"), std::string::npos);
    // The service meets the same decision until the page is passed.
    const Page decided = Load(
        SearchWareUrl(SearchBody(kRiskWord, 5, false), SignatureWith("0123456789abcdef")), cookie);
    EXPECT_EQ(Member(ParseJson(decided.text).value_or(JsonValue{}), "code").number, 605);

    // The pass address is on the search host, with the blocked page's address URL-encoded as
    // ReturnUrl.
    const std::string pass = PassAddress(risk.text);
    ASSERT_EQ(pass, "http://search.jd.com" + std::string(kVerifyPassPath) +
                        "?ReturnUrl=" + web::UrlEncode(url, true, true));
    const Page passed = Load(pass, cookie);
    // Passing answers with a 302 straight back to the blocked address.
    EXPECT_EQ(passed.status, 302);
    EXPECT_EQ(HeaderValue(passed.headers, "Location"), url);

    // Through, now: the word lists 手机壳's products, the known one in its place.
    const auto [shell, config] = Shell(url, cookie);
    EXPECT_EQ(KindName(KindOf(shell, url)), KindName(ranking::PageKind::ScriptShell));
    const auto wares = WareRows(Call(config, 0, cookie));
    ASSERT_EQ(wares.size(), 30u);
    EXPECT_EQ(wares[4].sku, "100012043978");
    // Another session has passed nothing.
    clock.Advance(kCalmPace);
    EXPECT_EQ(KindName(KindOf(Load(url, other), url)), KindName(ranking::PageKind::Verification));
}

TEST_F(Market2026Test, PassingNeedsASession) {
    // A pass address with no cookie is sent to sign-in first.
    const std::string pass = "http://search.jd.com" + std::string(kVerifyPassPath) +
                             "?ReturnUrl=http%3A%2F%2Fsearch.jd.com%2F";
    const Page page = Load(pass, "");
    EXPECT_EQ(page.status, 302);
    EXPECT_TRUE(HeaderValue(page.headers, "Location")
                    .value_or("")
                    .starts_with(std::string(kSignInAddress) + "?ReturnUrl="));
}

// --- The word services ----------------------------------------------------------------

class WordServiceTest : public Market2026Test, public ::testing::WithParamInterface<std::string> {};

TEST_P(WordServiceTest, RelatedWordsComeAsTheProgramAsksAndReadsThem) {
    // Only words the demo catalogue knows are tested, and FindWord gives nullptr for any other.
    const WordServices* words = market.Products().FindWord(GetParam());
    ASSERT_NE(words, nullptr);
    // No session and no signature: the search page asks this one as it is.
    const Page reply = Load(titles::RelatedWordsAddress(kHosts.api, GetParam()), "");
    EXPECT_EQ(reply.status, 200);
    ASSERT_TRUE(ParseJson(reply.text).has_value()) << reply.text;
    EXPECT_NE(reply.text.find("\"keywordType\""), std::string::npos);
    EXPECT_EQ(titles::ReadRelatedWords(reply.text), words->related);
}

TEST_P(WordServiceTest, SuggestionsComeInBothShapesWithoutAmounts) {
    const WordServices* words = market.Products().FindWord(GetParam());
    ASSERT_NE(words, nullptr);
    std::vector<titles::SuggestedWord> expected;
    for (const auto& entry : words->suggestions) {
        expected.push_back({entry.keyword, entry.amount});
    }
    const std::string encoded = web::UrlEncode(GetParam(), true, true);
    // The same key is asked in both reply shapes, plain and with newjson=1.
    for (const std::string& url : {kHosts.suggest + "/?key=" + encoded,
                                   kHosts.suggest + "/?key=" + encoded + "&newjson=1"}) {
        const Page reply = Load(url, "");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, "application/json;charset=utf-8");
        const auto json = ParseJson(reply.text);
        ASSERT_TRUE(json.has_value()) << reply.text;
        EXPECT_EQ(reply.text.find("\"amount\""), std::string::npos);
        // The newjson=1 shape must not use "qresult" and must end with an item that has a version
        // member. The other shape must not use "qre".
        const bool newShape = url.ends_with("newjson=1");
        EXPECT_EQ(reply.text.find(newShape ? "\"qresult\"" : "\"qre\""), std::string::npos);
        if (newShape) {
            ASSERT_FALSE(json->items.empty());
            EXPECT_NE(json->items.back().Find("version"), nullptr);
        }
        // Both shapes must read back through the program's parser as the catalogue's suggestions,
        // in catalogue order.
        EXPECT_EQ(titles::ParseSuggestions(reply.text), expected) << url;
    }
}

INSTANTIATE_TEST_SUITE_P(Y2026, WordServiceTest,
                         ::testing::Values("手机壳", "充电宝", "连衣裙", "usb hub", "手机"),
                         [](const auto& info) { return "Word" + std::to_string(info.index); });

TEST_F(Market2026Test, CategoryListsAnswerAsTheDefaultMode) {
    // A default-built DemoMarket is the classic mode, and page 2 of a category list must be
    // byte-equal in both modes.
    const DemoMarket classic;
    const std::string url = ListUrl("1315,1342,9736") + "&page=2";
    const Page now = Get(market, url, "gzip");
    const Page before = Get(classic, url, "gzip");
    EXPECT_EQ(now.status, 200);
    EXPECT_EQ(now.text, before.text);
}

}  // namespace
}  // namespace velmora::demo
