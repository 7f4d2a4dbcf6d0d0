// The demo marketplace's today mode, through the demo as the program's proxy:
// signing in, result pages built by script from JSON halves, verification of
// clients that load too fast, and what stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo_market.h"
#include "demo/json_value.h"
#include "demo/today_market.h"
#include "demo/today_pages.h"
#include "marketplace_double/header_lookup.h"
#include "ranking/keyword/result_page.h"
#include "ranking/reading/later_markup.h"
#include "ranking/reading/page_kind.h"
#include "ranking/reading/page_reading.h"
#include "tests/demo/demo_requests.h"
#include "tests/demo/proxy_client.h"
#include "web/codec.h"
#include "web/content_decoding.h"
#include "web/regex_object.h"

namespace velmora::demo {
namespace {

using std::chrono::milliseconds;
using testing::HeaderValue;

std::string SignInUrl() {
    return std::string(kSignInAddress);
}

// Absolute-form address of the form's POST target on the sign-in host, as the demo receives it
// when acting as a proxy.
std::string ServiceUrl() {
    return "http://passport.jd.com" + std::string(kSignInServicePath);
}

// The value of the form's hidden return address, as a browser would send it back.
std::string FormReturnAddress(std::string_view page) {
    constexpr std::string_view kField = "name=\"ReturnUrl\" value=\"";
    const auto at = page.find(kField);
    if (at == std::string_view::npos) {
        return {};
    }
    const auto start = at + kField.size();
    // Reads up to the next double quote, and returns empty when the field is missing.
    std::string value(page.substr(start, page.find('"', start) - start));
    // Undoes only the &amp; entity; each replacement shortens the text, so the search resumes one
    // past that ampersand, turning "a&amp;b" into "a&b".
    for (std::size_t amp = value.find("&amp;"); amp != std::string::npos;
         amp = value.find("&amp;", amp + 1)) {
        value.replace(amp, 5, "&");
    }
    return value;
}

std::string FormBody(std::string_view user, std::string_view password,
                     std::string_view returnAddress) {
    // Fields go in the order loginname, nloginpwd, ReturnUrl, each URL-encoded; an empty return
    // address is still sent as an empty field.
    return "loginname=" + web::UrlEncode(user, true, true) +
           "&nloginpwd=" + web::UrlEncode(password, true, true) +
           "&ReturnUrl=" + web::UrlEncode(returnAddress, true, true);
}

// The object the shell's first script hands to the second.
std::optional<JsonValue> ShellState(std::string_view page) {
    // Takes the JSON text between this marker and the first ";</script>" after it; returns nullopt
    // when either is missing, otherwise whatever ParseJson yields.
    constexpr std::string_view kOpen = "window.__INITIAL_STATE__ = ";
    const auto at = page.find(kOpen);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto start = at + kOpen.size();
    const auto end = page.find(";</script>", start);
    return end == std::string_view::npos ? std::nullopt
                                         : ParseJson(page.substr(start, end - start));
}

// The half addresses in order, relative to the search host; callers prefix kHosts.search.
std::vector<std::string> Halves(const JsonValue& state) {
    std::vector<std::string> halves;
    for (const JsonValue& half : Member(state, "halves").items) {
        halves.push_back(half.text);
    }
    return halves;
}

// Puts `markup` at the end of the element that `opening` opens, as the script's
// insertAdjacentHTML('beforeend') does; the element's end is the first `closing` after it.
void AppendInside(std::string& page, std::string_view opening, std::string_view closing,
                  std::string_view markup) {
    const auto open = page.find(opening);
    // An ASSERT in a void helper returns only from the helper, so the calling test keeps running
    // with the page left unchanged.
    ASSERT_NE(open, std::string::npos) << opening;
    const auto close = page.find(closing, open + opening.size());
    ASSERT_NE(close, std::string::npos) << closing;
    // Inserting before the closing tag makes the markup the element's last child, after anything
    // appended earlier.
    page.insert(close, markup);
}

std::string JoinedHtml(const JsonValue& entries) {
    std::string html;
    for (const JsonValue& entry : entries.items) {
        html += Member(entry, "html").text;
    }
    return html;
}

// What the shell's script makes of the page with one half's JSON. The script finds
// the list and the box by these ids.
void BuildHalfIntoPage(std::string& page, const JsonValue& half) {
    const std::string listOpening = "<div id=\"J_goodsList\"><ul class=\"gl-warp clearfix\">";
    // Item markup goes into the main list and hot markup into the side box; both halves append in
    // turn, so the second half follows the first.
    AppendInside(page, listOpening, "</ul>", JoinedHtml(Member(half, "items")));
    AppendInside(page, "<div id=\"J_promGoodsWrap_291\" class=\"m-aside\">", "</ul>",
                 JoinedHtml(Member(half, "hot")));
    // The notice is placed after the list only while the list is still empty, that is, when no
    // half so far brought any items.
    const std::string emptyList = listOpening + "</ul></div>";
    if (const auto at = page.find(emptyList); at != std::string::npos) {
        page.insert(at + emptyList.size(), Member(half, "notice").text);
    }
}

// Each test gets its own stepped clock and a market in Today2023 mode. The clock is declared first
// so it exists when the market is built with clock.Clock().
class TodayMarketTest : public ::testing::Test {
  protected:
    // Signs in through the form; the session cookie as a Cookie field's value.
    std::string SignIn(std::string_view user = "tester") {
        // Posts without a return address and keeps only "name=value" before the first ';'; with no
        // Set-Cookie it returns an empty string.
        const RawResponse reply = RawRequest(
            market.Port(), "POST", ServiceUrl(),
            {{"Host", "passport.jd.com"}, {"Content-Type", "application/x-www-form-urlencoded"}},
            FormBody(user, "secret", ""));
        EXPECT_EQ(reply.status, 303);
        const std::string cookie = HeaderValue(reply.headers, "Set-Cookie").value_or("");
        return cookie.substr(0, cookie.find(';'));
    }

    Page Load(const std::string& url, const std::string& cookie) {
        return Get(market, url, "gzip, deflate", {{"Cookie", cookie}});
    }

    // A user page as a browser shows it once the shopper scrolled down: the shell
    // with both halves put in by the script's rules. Loads at a calm pace.
    std::string BuiltUserPage(std::string_view keyword, SearchOrder order, int userPage,
                              const std::string& cookie) {
        // Waits the calm pace first so this load is not a second result page within a second and
        // so not a verification page.
        clock.Advance(kCalmPace);
        // User page n is marketplace page 2n-1; user page 3 loads page 5, whose halves are pages 5
        // and 6.
        std::string page = Load(SearchUrl(keyword, order, 2 * userPage - 1), cookie).text;
        const auto state = ShellState(page);
        EXPECT_TRUE(state.has_value()) << page.substr(0, 600);
        // Without a state nothing is built and the shell comes back as served; the failure is
        // already recorded above.
        for (const std::string& half : state ? Halves(*state) : std::vector<std::string>{}) {
            // The halves load without advancing the clock, which is fine because half requests do
            // not count as page loads.
            const Page reply = Load(kHosts.search + half, cookie);
            EXPECT_EQ(reply.status, 200) << half;
            EXPECT_EQ(reply.contentType, "application/json;charset=utf-8");
            const auto json = ParseJson(reply.text);
            EXPECT_TRUE(json.has_value()) << reply.text.substr(0, 300);
            if (json) {
                BuildHalfIntoPage(page, *json);
            }
        }
        return page;
    }

    std::vector<ranking::ResultRow> TodayRows(std::string_view keyword, SearchOrder order,
                                              int userPage, const std::string& cookie) {
        const std::string page = BuiltUserPage(keyword, order, userPage, cookie);
        web::RegexObject regex;
        // The second value marks where the first part ends; the built page holds both halves in
        // one text, so it is the whole length.
        return ranking::ReadUserPageProducts(regex, {page, page.size()}).rows;
    }

    SteppedClock clock;
    DemoMarket market{0, MarketMode::Today2023, clock.Clock()};
};

// The same user page as the default mode serves it, read as the program reads it.
std::vector<ranking::ResultRow> ClassicRows(const DemoMarket& classic, std::string_view keyword,
                                            SearchOrder order, int userPage) {
    // The default mode serves each half as its own page, 2n-1 and 2n, so they are joined and the
    // split falls after the first.
    const std::string first = Get(classic, SearchUrl(keyword, order, 2 * userPage - 1)).text;
    const std::string second = Get(classic, SearchUrl(keyword, order, 2 * userPage)).text;
    web::RegexObject regex;
    return ranking::ReadUserPageProducts(regex, {first + second, first.size()}).rows;
}

std::vector<std::string> Skus(const std::vector<ranking::ResultRow>& rows) {
    std::vector<std::string> skus;
    for (const ranking::ResultRow& row : rows) {
        skus.push_back(row.sku);
    }
    return skus;
}

// --- Signing in ---------------------------------------------------------------

struct SignInGateCase {
    // Used only for the test's display name.
    const char* name;
    std::string url;
    std::string cookie;  // the Cookie field sent; empty: none
};

void PrintTo(const SignInGateCase& row, std::ostream* out) {
    *out << row.name;
}

class SignInGateTest : public TodayMarketTest,
                       public ::testing::WithParamInterface<SignInGateCase> {};

// A missing or unknown session is redirected to the sign-in page with a ReturnUrl. The form hands
// that address back, and signing in with it returns 303 to the same address with a cookie that
// opens the script shell.
TEST_P(SignInGateTest, ASignedOutSearchGoesToTheSignInPageAndComesBack) {
    const SignInGateCase& gate = GetParam();
    testing::HeaderList fields;
    if (!gate.cookie.empty()) {
        fields.emplace_back("Cookie", gate.cookie);
    }
    const Page redirect = Get(market, gate.url, "", fields);
    EXPECT_EQ(redirect.status, 302);
    const std::string location = HeaderValue(redirect.headers, "Location").value_or("");
    EXPECT_TRUE(location.starts_with(SignInUrl() + "?ReturnUrl=")) << location;

    // Fetched without any cookie; the sign-in page itself is not gated.
    const Page signIn = Get(market, location);
    EXPECT_EQ(signIn.status, 200);
    EXPECT_EQ(KindName(KindOf(signIn, location)), KindName(ranking::PageKind::SignIn));
    // The form sends the shopper back to the very address asked for.
    EXPECT_EQ(FormReturnAddress(signIn.text), gate.url);

    const RawResponse posted = RawRequest(
        market.Port(), "POST", ServiceUrl(),
        {{"Host", "passport.jd.com"}, {"Content-Type", "application/x-www-form-urlencoded"}},
        FormBody("tester", "pw", FormReturnAddress(signIn.text)));
    EXPECT_EQ(posted.status, 303);
    EXPECT_EQ(HeaderValue(posted.headers, "Location"), gate.url);
    const std::string cookie = HeaderValue(posted.headers, "Set-Cookie").value_or("");
    // Only the name=value part of Set-Cookie is sent back, as a browser would.
    const Page results = Load(gate.url, cookie.substr(0, cookie.find(';')));
    EXPECT_EQ(results.status, 200);
    EXPECT_EQ(KindName(KindOf(results, gate.url)), KindName(ranking::PageKind::ScriptShell));
}

// Covers no cookie, only unrelated cookies, an unknown session token, sales order, and a keyword
// that NothingFoundTest treats as unknown: the gate comes before any search.
INSTANTIATE_TEST_SUITE_P(
    Today, SignInGateTest,
    ::testing::Values(
        SignInGateCase{"NoCookie", SearchUrl("手机壳", SearchOrder::Relevance, 5), ""},
        SignInGateCase{"SalesOrder", SearchUrl("usb hub", SearchOrder::Sales, 1), ""},
        SignInGateCase{"OtherCookiesOnly", SearchUrl("充电宝", SearchOrder::Relevance, 3),
                       "__jda=1.2.3; ipLoc-djd=1-72-2799"},
        SignInGateCase{"UnknownSession", SearchUrl("连衣裙", SearchOrder::Relevance, 1),
                       "thor=0123456789abcdef0123456789abcdef"},
        SignInGateCase{"UnknownWord", SearchUrl("雨伞", SearchOrder::Relevance, 1), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TodayMarketTest, TheSignInPageOpensOnItsOwnAndSaysAnyNameWorks) {
    // Opened directly without a ReturnUrl, so the hidden field falls back to kHomeAddress.
    const Page page = Get(market, SignInUrl());
    EXPECT_EQ(page.status, 200);
    // Read as a sign-in page by its markup alone, as a saved copy would be.
    EXPECT_EQ(KindName(ranking::KindOfPageWithoutProducts(page.text, {})),
              KindName(ranking::PageKind::SignIn));
    // The form posts to the service path relative to its own host, which ServiceUrl turns into the
    // absolute address.
    EXPECT_NE(page.text.find("<form id=\"formlogin\" method=\"post\" action=\"" +
                             std::string(kSignInServicePath) + "\">"),
              std::string::npos);
    EXPECT_NE(page.text.find("name=\"loginname\""), std::string::npos);
    EXPECT_NE(page.text.find("type=\"password\" id=\"nloginpwd\" name=\"nloginpwd\""),
              std::string::npos);
    EXPECT_NE(page.text.find("任意非空的账户名和密码都可以登录"), std::string::npos);
    EXPECT_EQ(FormReturnAddress(page.text), kHomeAddress);
}

struct FormCase {
    const char* name;
    std::string body;
    std::string location;  // where a successful sign-in leads; empty: refused
};

void PrintTo(const FormCase& row, std::ostream* out) {
    *out << row.name;
}

class SignInFormTest : public TodayMarketTest, public ::testing::WithParamInterface<FormCase> {};

// An empty location means refusal: a 200 with the form again and no cookie. Success means a 303 to
// the expected address with exactly one session cookie.
TEST_P(SignInFormTest, AnyNameAndPasswordSignIn) {
    const FormCase& form = GetParam();
    const RawResponse reply = RawRequest(
        market.Port(), "POST", ServiceUrl(),
        {{"Host", "passport.jd.com"}, {"Content-Type", "application/x-www-form-urlencoded"}},
        form.body);
    if (form.location.empty()) {
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(HeaderValue(reply.headers, "Set-Cookie"), std::nullopt);
        // The raw body may still be compressed, so it is decoded before searching the text.
        const std::string page = web::BodyToUtf8(reply.body, "text/html;charset=utf-8");
        EXPECT_NE(page.find("请输入账户名和密码"), std::string::npos);
        EXPECT_EQ(KindName(ranking::KindOfPageWithoutProducts(page, {})),
                  KindName(ranking::PageKind::SignIn));
        return;
    }
    EXPECT_EQ(reply.status, 303);
    EXPECT_EQ(HeaderValue(reply.headers, "Location"), form.location);
    ASSERT_EQ(std::ranges::count_if(reply.headers,
                                    [](const auto& field) {
                                        return testing::SameHeaderName(field.first, "Set-Cookie");
                                    }),
              1);
    const std::string cookie = HeaderValue(reply.headers, "Set-Cookie").value_or("");
    const std::string prefix = std::string(kSessionCookie) + "=";
    ASSERT_TRUE(cookie.starts_with(prefix)) << cookie;
    // The token runs from after "name=" to the first ';', and must be 32 characters.
    const std::string token = cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
    EXPECT_EQ(token.size(), 32u) << cookie;
    // For every host of the marketplace, out of scripts' reach, for a day.
    EXPECT_EQ(cookie.substr(cookie.find(';')),
              "; Domain=.jd.com; Path=/; Expires=Sun, 02 Jun 2024 12:00:00 GMT; Max-Age=86400; "
              "HttpOnly");
}

// Only return addresses on the marketplace's hosts are followed; another host, a lookalike host, a
// backslash form and an embedded line break all fall back to kHomeAddress. An empty or blank name,
// a missing password and an empty form are refused. FieldsInAnyOrder shows that fields are matched
// by name.
INSTANTIATE_TEST_SUITE_P(
    Today, SignInFormTest,
    ::testing::Values(
        FormCase{"BackToTheSearch",
                 FormBody("张三", "1", "http://search.jd.com/Search?keyword=x&page=3"),
                 "http://search.jd.com/Search?keyword=x&page=3"},
        FormCase{"FieldsInAnyOrder",
                 "nloginpwd=pw&ReturnUrl=http%3A%2F%2Flist.jd.com%2F&loginname=a",
                 "http://list.jd.com/"},
        FormCase{"NoReturnAddress", "loginname=a&nloginpwd=b", std::string(kHomeAddress)},
        FormCase{"ElsewhereIsNotFollowed", FormBody("a", "b", "http://example.com/"),
                 std::string(kHomeAddress)},
        FormCase{"LookalikeHost", FormBody("a", "b", "http://jd.com.example.com/"),
                 std::string(kHomeAddress)},
        FormCase{"BackslashTrick", FormBody("a", "b", "http://example.com\\@www.jd.com/"),
                 std::string(kHomeAddress)},
        FormCase{"LineBreakInTheAddress",
                 FormBody("a", "b", "http://www.jd.com/\r\nSet-Cookie: thor=1"),
                 std::string(kHomeAddress)},
        FormCase{"NoName", FormBody("", "pw", "http://www.jd.com/"), ""},
        FormCase{"BlankName", FormBody("  ", "pw", "http://www.jd.com/"), ""},
        FormCase{"NoPassword", "loginname=a&ReturnUrl=http%3A%2F%2Fwww.jd.com%2F", ""},
        FormCase{"EmptyForm", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// After sign-out the server also refuses the old token; the test keeps sending it, so the final
// 302 does not depend on the cleared cookie.
TEST_F(TodayMarketTest, SigningOutEndsTheSession) {
    const std::string cookie = SignIn();
    const std::string url = SearchUrl("手机壳", SearchOrder::Relevance, 1);
    EXPECT_EQ(Load(url, cookie).status, 200);

    // The ReturnUrl is encoded so its own '&' and '=' stay inside the one parameter.
    const std::string signOut = "http://passport.jd.com" + std::string(kSignOutPath) +
                                "?ltype=logout&ReturnUrl=" + web::UrlEncode(url, true, true);
    const Page reply = Get(market, signOut, "", {{"Cookie", cookie}});
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(HeaderValue(reply.headers, "Location"), url);
    EXPECT_EQ(HeaderValue(reply.headers, "Set-Cookie"),
              "thor=; Domain=.jd.com; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; "
              "HttpOnly");
    // Keeps the next load out of the one-second verification window, so only the ended session
    // decides its answer.
    clock.Advance(kCalmPace);
    EXPECT_EQ(Load(url, cookie).status, 302);
}

// A session lasts exactly a day: 24 h minus 1 ms after signing in it still serves, and at 24 h it
// redirects.
TEST_F(TodayMarketTest, ASessionExpiresAfterADay) {
    const std::string cookie = SignIn();
    const std::string url = SearchUrl("手机壳", SearchOrder::Relevance, 1);
    clock.Advance(std::chrono::hours{24} - milliseconds(1));
    EXPECT_EQ(Load(url, cookie).status, 200);
    clock.Advance(milliseconds(1));
    // This load comes 1 ms after the previous one, so a valid session would have given a 200
    // verification page; the 302 shows expiry alone.
    EXPECT_EQ(Load(url, cookie).status, 302);
}

// --- Result pages built by script --------------------------------------------

struct ShellCase {
    const char* name;
    std::string keyword;
    SearchOrder order;
    int page;  // the marketplace page in the address
    std::vector<std::string> halves;
};

void PrintTo(const ShellCase& row, std::ostream* out) {
    *out << row.name;
}

class ScriptShellTest : public TodayMarketTest, public ::testing::WithParamInterface<ShellCase> {};

// The served shell holds no products for either reader and only an empty list, names its two
// halves in its state, and loads them by script. The checks read the script as text: where each
// loadHalf call sits and which elements it targets.
TEST_P(ScriptShellTest, TheServedPageHoldsNoProductsAndNamesItsHalves) {
    const ShellCase& shell = GetParam();
    const std::string url = SearchUrl(shell.keyword, shell.order, shell.page);
    const Page page = Load(url, SignIn());
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(KindName(KindOf(page, url)), KindName(ranking::PageKind::ScriptShell));
    web::RegexObject regex;
    EXPECT_TRUE(ranking::ReadSavedPage(regex, page.text).products.empty());
    EXPECT_TRUE(ranking::ParseProducts(regex, page.text).empty());
    EXPECT_NE(page.text.find("<div id=\"J_goodsList\"><ul class=\"gl-warp clearfix\"></ul></div>"),
              std::string::npos);

    const auto state = ShellState(page.text);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(Halves(*state), shell.halves);
    // The first half loads with the page; the second only from the scroll listener.
    const std::string_view text = page.text;
    const auto onScroll = text.find("function onScroll()");
    const auto listener = text.find("window.addEventListener('scroll', onScroll);");
    ASSERT_NE(onScroll, std::string_view::npos);
    ASSERT_NE(listener, std::string_view::npos);
    const auto second = text.find("loadHalf(1)");
    // The only "loadHalf(1)" must sit between the handler's definition and the listener's
    // registration, inside the scroll handler's text.
    EXPECT_TRUE(second > onScroll && second < listener) << "the second half loads on scrolling";
    EXPECT_EQ(text.find("loadHalf(1)", second + 1), std::string_view::npos);
    // The first half loads in the wrapper's last statement, after the listener is registered.
    EXPECT_NE(text.find("loadHalf(0);\n})();", listener), std::string_view::npos);
    EXPECT_NE(text.find("fetch(state.halves[index]"), std::string_view::npos);
    EXPECT_NE(text.find("document.querySelector('#J_goodsList ul.gl-warp')"),
              std::string_view::npos);
    EXPECT_NE(text.find("document.querySelector('#J_promGoodsWrap_291 ul')"),
              std::string_view::npos);
}

// The halves of user page k are pages 2k-1 and 2k with s = 30·(page−1)+1, and the second carries
// scrolling=y. Address page 5 gives s=121 and s=151, page 3 gives s=61, and an even page 4 falls
// back to pages 3 and 4. Keywords appear percent-encoded, with a space as %20.
INSTANTIATE_TEST_SUITE_P(
    Today, ScriptShellTest,
    ::testing::Values(
        ShellCase{"FirstPage",
                  "手机壳",
                  SearchOrder::Relevance,
                  1,
                  {"/s_new.php?keyword=" + kPhoneCase + "&enc=utf-8&page=1&s=1",
                   "/s_new.php?keyword=" + kPhoneCase + "&enc=utf-8&page=2&s=31&scrolling=y"}},
        ShellCase{"ThirdUserPage",
                  "手机壳",
                  SearchOrder::Relevance,
                  5,
                  {"/s_new.php?keyword=" + kPhoneCase + "&enc=utf-8&page=5&s=121",
                   "/s_new.php?keyword=" + kPhoneCase + "&enc=utf-8&page=6&s=151&scrolling=y"}},
        ShellCase{"SalesOrder",
                  "usb hub",
                  SearchOrder::Sales,
                  3,
                  {"/s_new.php?keyword=usb%20hub&enc=utf-8&psort=3&page=3&s=61",
                   "/s_new.php?keyword=usb%20hub&enc=utf-8&psort=3&page=4&s=91&scrolling=y"}},
        // An even page is the second half of a user page: the page shows that user page.
        ShellCase{"EvenPage",
                  "充电宝",
                  SearchOrder::Relevance,
                  4,
                  {"/s_new.php?keyword=%E5%85%85%E7%94%B5%E5%AE%9D&enc=utf-8&page=3&s=61",
                   "/s_new.php?keyword=%E5%85%85%E7%94%B5%E5%AE%9D&enc=utf-8&page=4&s=91&"
                   "scrolling=y"}},
        ShellCase{"ScriptEndInTheKeyword",
                  "</script><b>",
                  SearchOrder::Relevance,
                  1,
                  {"/s_new.php?keyword=%3C%2Fscript%3E%3Cb%3E&enc=utf-8&page=1&s=1",
                   "/s_new.php?keyword=%3C%2Fscript%3E%3Cb%3E&enc=utf-8&page=2&s=31&"
                   "scrolling=y"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UserPageCase {
    const char* name;
    std::string keyword;
    SearchOrder order;
    int userPage;
};

void PrintTo(const UserPageCase& row, std::ostream* out) {
    *out << row.name;
}

// A default-mode market to compare against; it shares no clock with the today market.
class BuiltPageTest : public TodayMarketTest, public ::testing::WithParamInterface<UserPageCase> {
  protected:
    DemoMarket classic;
};

// The page built from the shell and its halves must list, in order, the same 60 products that the
// default mode serves for that user page, with ads, badges and the hot-sales box laid out as
// checked below.
TEST_P(BuiltPageTest, ListsTheDefaultModesProductsWithAdsAndAHotBoxApart) {
    const UserPageCase& user = GetParam();
    const std::string page = BuiltUserPage(user.keyword, user.order, user.userPage, SignIn());
    web::RegexObject regex;
    const auto rows = ranking::ReadUserPageProducts(regex, {page, page.size()}).rows;
    const auto expected = ClassicRows(classic, user.keyword, user.order, user.userPage);
    ASSERT_EQ(expected.size(), 60u);
    EXPECT_EQ(Skus(rows), Skus(expected));

    for (const ranking::ResultRow& row : rows) {
        // Every sixth product of each half, from its first, is an ad and keeps its place.
        EXPECT_EQ(row.ad, (row.position - 1) % 30 % 6 == 0) << row.position;
        EXPECT_EQ(row.link, ranking::ItemAddress(row.sku));
        // Badges next to the title are not part of it.
        EXPECT_EQ(row.title.find("自营"), std::string::npos) << row.title;
        EXPECT_FALSE(row.title.empty());
    }
    EXPECT_NE(page.find(">广告</span>"), std::string::npos);
    EXPECT_NE(page.find(">自营</span>"), std::string::npos);
    EXPECT_NE(page.find("alt=\"京东物流\""), std::string::npos);

    // The hot-sales box shows the best sellers beside the list, never among its products.
    const ranking::LaterMarkupReading reading = ranking::ReadLaterMarkup(page);
    EXPECT_EQ(reading.mainCount, 60);
    std::vector<std::string> side;
    for (const ranking::MarkupProduct& product : reading.products) {
        if (product.side) {
            side.push_back(product.sku);
        }
    }
    std::vector<std::string> bestSellers;
    // The box shows the first kHotProducts of the keyword's sales-ordered first page, whatever
    // order and user page the test asks for.
    for (const auto& product : market.Products().SearchPage(user.keyword, SearchOrder::Sales, 1)) {
        if (bestSellers.size() < kHotProducts) {
            bestSellers.push_back(product.sku);
        }
    }
    EXPECT_EQ(side, bestSellers);
}

INSTANTIATE_TEST_SUITE_P(
    Today, BuiltPageTest,
    ::testing::Values(UserPageCase{"PhoneCasesThirdPage", "手机壳", SearchOrder::Relevance, 3},
                      UserPageCase{"PowerBanksBySales", "充电宝", SearchOrder::Sales, 2},
                      UserPageCase{"DressesLastPage", "连衣裙", SearchOrder::Relevance, 12},
                      UserPageCase{"HubsFirstBySales", "USB Hub", SearchOrder::Sales, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The places demo/README.md promises hold in the today mode too: a walk page by page
// meets each product first at its documented place.
class TodayKnownProductTest : public TodayMarketTest,
                              public ::testing::WithParamInterface<KnownProduct> {};

// Walks user pages from the first up to the documented one. The product must be absent from every
// earlier page and appear on its own page at the documented position, matched by SKU or by title
// condition.
TEST_P(TodayKnownProductTest, StandsAtItsDocumentedPlace) {
    const KnownProduct& known = GetParam();
    const std::string cookie = SignIn();
    const auto matchKind =
        known.matchBy == MatchBy::Sku ? ranking::MatchKind::Sku : ranking::MatchKind::Title;
    for (int page = 1; page <= known.spot.page; ++page) {
        const auto rows = TodayRows(known.query, known.order, page, cookie);
        // Each page must be full, or a missing product could be a short page rather than a
        // misplaced one.
        ASSERT_EQ(rows.size(), 60u) << "page " << page;
        std::optional<int> found;
        for (const ranking::ResultRow& row : rows) {
            if (ranking::ProductMatches(row, matchKind, known.condition)) {
                found = row.position;
                break;
            }
        }
        if (page < known.spot.page) {
            ASSERT_EQ(found, std::nullopt) << "already on page " << page;
        } else {
            EXPECT_EQ(found, known.spot.position);
        }
    }
}

// Cases are named Place0, Place1, … by index, because the sightings carry no names.
INSTANTIATE_TEST_SUITE_P(Documented, TodayKnownProductTest, ::testing::ValuesIn(KeywordSightings()),
                         [](const auto& info) { return "Place" + std::to_string(info.index); });

// Item i of a half is an ad exactly when i is a multiple of 6, and its JSON flag, its badge markup
// and ReadLaterMarkup's reading of its html all agree on that.
TEST_F(TodayMarketTest, TheHalvesJsonMarksAdsAsTheirMarkupDoes) {
    const std::string cookie = SignIn();
    // Omits enc and s; the half is still answered with 30 items.
    const Page reply = Load(kHosts.search + "/s_new.php?keyword=" + kPhoneCase + "&page=1", cookie);
    const auto json = ParseJson(reply.text);
    ASSERT_TRUE(json.has_value());
    const auto& items = Member(*json, "items").items;
    ASSERT_EQ(items.size(), 30u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool ad = Member(items[i], "ad").boolean;
        EXPECT_EQ(ad, i % 6 == 0) << i;
        const std::string& html = Member(items[i], "html").text;
        EXPECT_TRUE(html.starts_with("<li data-sku=\"" + Member(items[i], "sku").text + "\""));
        EXPECT_EQ(html.find("<span class=\"p-promo-flag\">广告</span>") != std::string::npos, ad);
        const auto reading = ranking::ReadLaterMarkup(html);
        ASSERT_EQ(reading.mainCount, 1);
        EXPECT_EQ(reading.products[0].ad, ad);
        EXPECT_EQ(reading.products[0].sku, Member(items[i], "sku").text);
    }
}

// A half asked for without a session gets 403 JSON naming the sign-in address. The return address
// there is the result page holding the half: page 6 maps back to page 5, without s or scrolling.
TEST_F(TodayMarketTest, AHalfAskedForWithoutASessionSaysWhereToSignIn) {
    const Page reply = Get(market, kHosts.search + "/s_new.php?keyword=" + kPhoneCase +
                                       "&enc=utf-8&psort=3&page=6&s=151&scrolling=y");
    EXPECT_EQ(reply.status, 403);
    const auto json = ParseJson(reply.text);
    ASSERT_TRUE(json.has_value());
    const std::string& signIn = Member(*json, "signIn").text;
    ASSERT_TRUE(signIn.starts_with(SignInUrl() + "?ReturnUrl=")) << signIn;
    // Back to the result page that holds the half.
    EXPECT_EQ(FormReturnAddress(Get(market, signIn).text),
              "http://search.jd.com/Search?keyword=" + kPhoneCase + "&enc=utf-8&psort=3&page=5");
}

struct NothingFoundCase {
    const char* name;
    std::string keyword;
    int page;
};

void PrintTo(const NothingFoundCase& row, std::ostream* out) {
    *out << row.name;
}

class NothingFoundTest : public TodayMarketTest,
                         public ::testing::WithParamInterface<NothingFoundCase> {};

// Whenever the first half has neither items nor hot products, building it adds the notice, and the
// page then reads as NoResults.
TEST_P(NothingFoundTest, TheBuiltPageIsTheNothingFoundPage) {
    const std::string cookie = SignIn();
    clock.Advance(kCalmPace);
    std::string page =
        Load(SearchUrl(GetParam().keyword, SearchOrder::Relevance, GetParam().page), cookie).text;
    const auto state = ShellState(page);
    ASSERT_TRUE(state.has_value());
    // at(0) throws when the state names no halves, which gtest records as a failure of this test.
    const auto half = ParseJson(Load(kHosts.search + Halves(*state).at(0), cookie).text);
    ASSERT_TRUE(half.has_value());
    EXPECT_TRUE(Member(*half, "items").items.empty());
    EXPECT_TRUE(Member(*half, "hot").items.empty());
    BuildHalfIntoPage(page, *half);
    EXPECT_EQ(KindName(ranking::KindOfPageWithoutProducts(page, {})),
              KindName(ranking::PageKind::NoResults));
}

// Besides an unknown keyword, covers a page past the last, page zero and both int extremes, which
// must not overflow into a real page.
INSTANTIATE_TEST_SUITE_P(Today, NothingFoundTest,
                         ::testing::Values(NothingFoundCase{"UnknownKeyword", "雨伞", 1},
                                           NothingFoundCase{"PagePastTheEnd", "手机壳", 25},
                                           NothingFoundCase{"PageZero", "手机壳", 0},
                                           NothingFoundCase{"LargestPage", "手机壳", 2147483647},
                                           NothingFoundCase{"SmallestPage", "手机壳",
                                                            -2147483647 - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Verification --------------------------------------------------------------

enum class Step { Load, Half, OtherClientLoad, SignedOutLoad };

struct Request {
    Step step;
    // Time in milliseconds since the test began; the list must ascend because the clock only moves
    // forward.
    int atMs;
    // Unused for Half and SignedOutLoad steps.
    ranking::PageKind expected;  // of a load; a half is always answered
};

struct PaceCase {
    const char* name;
    std::vector<Request> requests;
};

void PrintTo(const PaceCase& row, std::ostream* out) {
    *out << row.name;
}

class VerificationTest : public TodayMarketTest, public ::testing::WithParamInterface<PaceCase> {};

// A second result-page load by the same session less than 1000 ms after its previous load gets a
// verification page with status 200. A verification answer still counts as a load, so fast retries
// keep getting it. Halves, other sessions and signed-out redirects do not count.
TEST_P(VerificationTest, ASecondResultPageWithinASecondIsAVerificationPage) {
    const std::string cookie = SignIn();
    const std::string other = SignIn("second");
    const std::string url = SearchUrl("手机壳", SearchOrder::Relevance, 3);
    int now = 0;
    for (const Request& request : GetParam().requests) {
        // Moves the clock by the gap since the previous request, so atMs stays absolute.
        clock.Advance(milliseconds(request.atMs - now));
        now = request.atMs;
        const std::string at = " at " + std::to_string(request.atMs) + " ms";
        if (request.step == Step::Half) {
            EXPECT_EQ(
                Load(kHosts.search + "/s_new.php?keyword=" + kPhoneCase + "&page=5", cookie).status,
                200)
                << at;
            continue;
        }
        if (request.step == Step::SignedOutLoad) {
            EXPECT_EQ(Get(market, url).status, 302) << at;
            continue;
        }
        const Page page = Load(url, request.step == Step::OtherClientLoad ? other : cookie);
        EXPECT_EQ(page.status, 200) << at;
        EXPECT_EQ(KindName(KindOf(page, url)), KindName(request.expected)) << at;
        if (request.expected == ranking::PageKind::Verification) {
            // Its link tries the same page again.
            std::string escaped = url;
            for (auto amp = escaped.find('&'); amp != std::string::npos;
                 amp = escaped.find('&', amp + 1)) {
                escaped.insert(amp + 1, "amp;");
            }
            EXPECT_NE(page.text.find("href=\"" + escaped + "\""), std::string::npos);
        }
    }
}

constexpr auto kShell = ranking::PageKind::ScriptShell;
constexpr auto kVerify = ranking::PageKind::Verification;

// In KeepsAskingWhileLoadsComeFast, loads at 500 and 1200 are each less than a second after the
// one before and get verification, while 2200 is a full 1000 ms after 1200 and gets the shell. In
// SignInRedirectsDoNotCount the shells at 200 and 1200 are a second apart, so the redirect at 400
// cannot have counted.
INSTANTIATE_TEST_SUITE_P(
    Today, VerificationTest,
    ::testing::Values(
        PaceCase{"WithinASecond", {{Step::Load, 0, kShell}, {Step::Load, 999, kVerify}}},
        PaceCase{"ASecondApart",
                 {{Step::Load, 0, kShell}, {Step::Load, 1000, kShell}, {Step::Load, 2500, kShell}}},
        // The halves a page loads, on scrolling too, are no page loads of their own.
        PaceCase{"HalvesInBetweenDoNotCount",
                 {{Step::Load, 0, kShell},
                  {Step::Half, 100, kShell},
                  {Step::Half, 700, kShell},
                  {Step::Load, 1100, kShell}}},
        PaceCase{"KeepsAskingWhileLoadsComeFast",
                 {{Step::Load, 0, kShell},
                  {Step::Load, 500, kVerify},
                  {Step::Load, 1200, kVerify},
                  {Step::Load, 2200, kShell}}},
        PaceCase{"AnotherSessionIsAnotherClient",
                 {{Step::Load, 0, kShell},
                  {Step::OtherClientLoad, 100, kShell},
                  {Step::Load, 1000, kShell},
                  {Step::OtherClientLoad, 1100, kShell}}},
        PaceCase{"SignInRedirectsDoNotCount",
                 {{Step::SignedOutLoad, 0, kShell},
                  {Step::Load, 200, kShell},
                  {Step::SignedOutLoad, 400, kShell},
                  {Step::Load, 1200, kShell}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TodayWordCase {
    const char* word;
    ranking::PageKind kind;
};

// A failing case names itself.
inline void PrintTo(const TodayWordCase& c, std::ostream* os) {
    *os << c.word;
}

class TodayWordTest : public TodayMarketTest,
                      public ::testing::WithParamInterface<TodayWordCase> {};

// These words keep their special pages for a signed-in client in today mode.
TEST_P(TodayWordTest, SignedInWordsStillShowTheirPages) {
    const std::string url = SearchUrl(GetParam().word, SearchOrder::Relevance, 1);
    const Page page = Load(url, SignIn());
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(KindName(KindOf(page, url)), KindName(GetParam().kind));
}

INSTANTIATE_TEST_SUITE_P(Today, TodayWordTest,
                         ::testing::Values(TodayWordCase{"验证", ranking::PageKind::Verification},
                                           TodayWordCase{"频繁", ranking::PageKind::RateLimit}),
                         [](const auto& info) {
                             // Hyphens are removed because gtest names allow only letters, digits
                             // and underscores.
                             std::string name(ranking::PageKindName(info.param.kind));
                             std::erase(name, '-');
                             return name;
                         });

// --- What stays as it was ------------------------------------------------------

class UnchangedTest : public ::testing::TestWithParam<std::string> {
  protected:
    SteppedClock clock;
    DemoMarket today{0, MarketMode::Today2023, clock.Clock()};
    DemoMarket classic;
};

// List, suggestion and relational addresses answer byte-for-byte as the default mode does, without
// a cookie and without a shell state script.
TEST_P(UnchangedTest, AnswersAsTheDefaultModeWithoutSigningIn) {
    const Page now = Get(today, GetParam(), "gzip, deflate");
    const Page before = Get(classic, GetParam(), "gzip, deflate");
    EXPECT_EQ(now.status, 200);
    EXPECT_EQ(now.status, before.status);
    EXPECT_EQ(now.contentType, before.contentType);
    EXPECT_EQ(now.text, before.text);
    EXPECT_EQ(now.text.find("<script>window.__INITIAL_STATE__"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Today, UnchangedTest,
    ::testing::Values(ListUrl("1315,1342,9736") + "&page=1", ListUrl("1315,1342,9736") + "&page=9",
                      ListUrl("9987,830,866") + "&page=6", ListUrl("1320,1583,1590") + "&page=13",
                      kHosts.suggest + "/?key=" + kPhoneCase,
                      kHosts.relational + "/relationalSearch?keyword=" + kPhoneCase),
    [](const auto& info) { return "Address" + std::to_string(info.index); });

// The default mode serves open result pages of 30 products and answers the sign-in POST with 405.
TEST(TodayMode, TheDefaultModeKeepsItsOpenResultPages) {
    const DemoMarket classic;
    const Page page = Get(classic, SearchUrl("手机壳", SearchOrder::Relevance, 5));
    EXPECT_EQ(page.status, 200);
    web::RegexObject regex;
    EXPECT_EQ(ranking::ParseProducts(regex, page.text).size(), 30u);
    const RawResponse posted = RawRequest(classic.Port(), "POST", ServiceUrl(),
                                          {{"Host", "passport.jd.com"}}, "loginname=a&nloginpwd=b");
    EXPECT_EQ(posted.status, 405);
}

}  // namespace
}  // namespace velmora::demo
