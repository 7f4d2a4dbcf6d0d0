// Naming pages without products from what such pages hold, on small pages of
// our own and on the fake marketplace's pages.
#include "ranking/reading/page_kind.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "marketplace_double/fake_pages.h"

namespace velmora::ranking {
namespace {

// finalUrl is where the fetch ended after redirects, empty for none; status is the HTTP status the
// reply carried.
struct KindCase {
    const char* name;
    std::string page;
    std::string finalUrl;
    long status;
    PageKind kind;
};

// A failing case names itself.
inline void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class PageKindOfEmptyPage : public ::testing::TestWithParam<KindCase> {};

// Each case becomes a FetchRecord for a fixed search request, and the final URL differs from that
// request only when a case gives one.
TEST_P(PageKindOfEmptyPage, IsNamedFromWhatThePageHolds) {
    const KindCase& c = GetParam();
    FetchRecord fetch;
    fetch.url = "http://search.jd.com/Search?keyword=x&page=1";
    fetch.finalUrl = c.finalUrl.empty() ? fetch.url : c.finalUrl;
    fetch.status = c.status;
    // Kinds are compared through their names, so a failure prints words rather than enum numbers.
    EXPECT_EQ(PageKindName(KindOfPageWithoutProducts(c.page, fetch)), PageKindName(c.kind));
}

// A result page's top bar greets a logged-out shopper and links the passport
// host: that alone makes no sign-in page.
const std::string kTopBar =
    "<div id=\"ttbar-login\"><a href=\"javascript:login();\" class=\"link-login\">你好，请登录</a>"
    "<a href=\"//passport.jd.com/new/login.aspx\">登录</a></div>";

// The notice sits in the search wrapper after the top bar with its login link and greeting; the
// case expects NoResults, not SignIn.
const std::string kNothingFound = "<html><head><title>商品搜索 - 京东</title></head><body>" +
                                  kTopBar +
                                  "<div id=\"J_searchWrap\"><div class=\"notice-search\"><div "
                                  "class=\"ns-content\">抱歉，没有找到与"
                                  "“<em>zzqx</em>”相关的商品</div></div></div></body></html>";

INSTANTIATE_TEST_SUITE_P(
    Cases, PageKindOfEmptyPage,
    ::testing::Values(
        KindCase{"FakeLoginForm", testing::SignInPage(), "", 200, PageKind::SignIn},
        KindCase{"RedirectedToThePassportHost", "<html><body>正在跳转</body></html>",
                 "https://passport.jd.com/new/login.aspx?ReturnUrl=https%3A%2F%2Fsearch.jd.com",
                 200, PageKind::SignIn},
        KindCase{"RedirectedToALoginPathOnTheSameHost", "<html></html>",
                 "http://127.0.0.1:8080/new/login.aspx?ReturnUrl=x", 200, PageKind::SignIn},
        KindCase{"PasswordFormTitledLogin",
                 "<title>欢迎登录</title><form><input type=\"password\" name=\"pw\"></form>", "",
                 200, PageKind::SignIn},
        KindCase{"FakeVerificationPage", testing::VerificationPage(), "", 200,
                 PageKind::Verification},
        KindCase{"RiskHandlerAddress", "<html><body><div id=\"app\"></div></body></html>",
                 "https://cfe.m.jd.com/privatedomain/risk_handler/03101900/?returnurl=x", 200,
                 PageKind::Verification},
        KindCase{"SecurityCheckTitleAndSlider",
                 "<title>安全验证</title><div class=\"JDJRV-slide\">拖动滑块完成拼图</div>", "",
                 200, PageKind::Verification},
        KindCase{"FakeRateLimitNotice", testing::RateLimitPage(), "", 200, PageKind::RateLimit},
        KindCase{"TooManyRequestsStatus", "<html><body>busy</body></html>", "", 429,
                 PageKind::RateLimit},
        KindCase{"TooFrequentOnAForbiddenReply", "<p>访问过于频繁</p>", "", 403,
                 PageKind::RateLimit},
        KindCase{"FakeNothingFoundSearchPage", testing::SearchResultPage({}), "", 200,
                 PageKind::NoResults},
        KindCase{"FakeEmptyCategoryPage", testing::CategoryListPage({}), "", 200,
                 PageKind::NoResults},
        KindCase{"NothingFoundNoticeBesideALoginLink", kNothingFound, "", 200, PageKind::NoResults},
        KindCase{"FakeScriptShell", testing::ScriptShellPage(), "", 200, PageKind::ScriptShell},
        KindCase{"EmptyBody", "", "", 200, PageKind::Unreadable},
        KindCase{"PlainTextError", "Internal Server Error", "", 500, PageKind::Unreadable},
        KindCase{"OnePhraseIsNotEnough", "<html><body>没有结果</body></html>", "", 200,
                 PageKind::Unreadable},
        KindCase{"TooFrequentAloneIsNotEnough", "<p>热卖商品被频繁访问</p>", "", 200,
                 PageKind::Unreadable},
        KindCase{"Garbage", std::string("\x01\xff<<\"<title>验", 12), "", 200,
                 PageKind::Unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::ranking
