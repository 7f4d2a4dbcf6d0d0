// velmora-check run as a process against the demo marketplace on loopback,
// reached the way a seller's machine would: through http_proxy.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "demo/demo_market.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/gbk.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "tests/cli/check_process.h"
#include "tests/tracking/store_fixture.h"
#include "web/cookie_jar.h"

namespace velmora::cli {
namespace {

class CheckProcess : public ::testing::Test {
  protected:
    // The port is the one the demo market was given when the fixture built it, so every run in a
    // test reaches that test's own market.
    std::string Proxy() const { return "http://127.0.0.1:" + std::to_string(market.Port()); }
    // Each check is recorded into a store of the test's own.
    ProcessResult RunCheck(const std::vector<std::string>& arguments, const std::string& proxy,
                           const std::function<void(pid_t, const std::string&)>& onError = {}) {
        // Only VELMORA_STORE is passed, so VELMORA_COOKIE_JAR stays unset and these runs read and
        // send no cookie jar at all.
        return cli::RunCheck(arguments, proxy, onError,
                             {{"VELMORA_STORE", (folder / "checks.sqlite3").string()}});
    }
    demo::DemoMarket market;
    // Declared after the market and living for the whole test, so every run in one test records
    // into the same checks.sqlite3.
    tracking::testing::ScratchFolder folder;
};

// On the demo, SKU 100012043978 sits on page 3 at position 5 of 手机壳. --pages 5 allows five pages,
// yet the walk stops on the page where it finds the product.
TEST_F(CheckProcess, WalkFindsTheProductOnPageThreeAndPrintsJson) {
    const ProcessResult run =
        RunCheck({"keyword", "手机壳", "--sku", "100012043978", "--pages", "5", "--format", "json"},
                 Proxy());
    EXPECT_EQ(run.status, kExitFound) << run.err;
    // The JSON is matched as a prefix and a suffix of the object, so fields between position and
    // kind can change without breaking the test. A found product has an empty reason.
    EXPECT_NE(run.out.find("{\"outcome\":\"found\",\"page\":3,\"position\":5,"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"kind\":\"products\",\"reason\":\"\"}"), std::string::npos) << run.out;
    // One progress line per page read.
    EXPECT_NE(run.err.find("page 1: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("page 3: "), std::string::npos) << run.err;
    // If no "page 4: " line appears, page 4 was never read. This proves the walk ends on the page
    // that finds the product.
    EXPECT_EQ(run.err.find("page 4: "), std::string::npos) << run.err;
}

// Without --pages the TSV row reports page 1 and position 0 for a SKU the demo does not list.
TEST_F(CheckProcess, ASkuThatIsNotThereIsNotFound) {
    const ProcessResult run =
        RunCheck({"keyword", "手机壳", "--sku", "999999999999", "--format", "tsv"}, Proxy());
    EXPECT_EQ(run.status, kExitNotFound) << run.err;
    // rfind with start 0 tests a prefix: the header row must be the first thing on standard
    // output.
    EXPECT_EQ(run.out.rfind("outcome\tpage\t", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nnot-found\t1\t0\t"), std::string::npos) << run.out;
}

// A page that never arrived proves nothing about the product. So a refused connection must exit
// kExitFailed, kept apart from kExitNotFound, and its reason goes to standard output as the
// check's result.
TEST_F(CheckProcess, AnUnreachableProxyIsAFailedCheckNotANotFound) {
    // A port nobody listens on: the connection is refused at once.
    const ProcessResult run = RunCheck({"keyword", "手机壳", "--sku", "1"}, "http://127.0.0.1:1");
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    EXPECT_NE(run.out.find("the check failed on page 1: failed"), std::string::npos) << run.out;
}

TEST_F(CheckProcess, BadUsageNamesTheArgument) {
    const ProcessResult run =
        RunCheck({"keyword", "手机壳", "--sku", "1", "--pages", "x"}, Proxy());
    // "x" is not a page count. The usage error quotes the offending value on standard error and
    // prints nothing to standard output.
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_NE(run.err.find("'x'"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
}

// The SKU is absent and up to 50 pages are allowed, so the walk is surely still running when the
// first progress line triggers the Ctrl-C.
TEST_F(CheckProcess, CtrlCStopsAWalkCleanly) {
    bool sent = false;
    const ProcessResult run =
        RunCheck({"keyword", "手机壳", "--sku", "999999999999", "--pages", "50"}, Proxy(),
                 CtrlCWhenErrorShows("page 1: ", sent));
    ExpectInterruptedCleanly(run, sent);
}

// 没有这种商品 brings the demo's empty result page, which is an ordinary not-found of kind no-results.
// 登录 brings a sign-in page, and that makes the check fail instead.
TEST_F(CheckProcess, NoResultsIsNotFoundButASignInPageFailsTheCheck) {
    const ProcessResult none =
        RunCheck({"keyword", "没有这种商品", "--sku", "1", "--format", "json"}, Proxy());
    EXPECT_EQ(none.status, kExitNotFound) << none.err;
    EXPECT_NE(none.out.find("{\"outcome\":\"not-found\",\"page\":1,"), std::string::npos)
        << none.out;
    EXPECT_NE(none.out.find("\"kind\":\"no-results\""), std::string::npos) << none.out;

    const ProcessResult signIn = RunCheck({"keyword", "登录", "--sku", "1"}, Proxy());
    EXPECT_EQ(signIn.status, kExitFailed) << signIn.err;
    // An exact match: a failed check prints its one reason line and the advice line, and nothing
    // else.
    EXPECT_EQ(signIn.out,
              "the check failed on page 1: sign-in\n"
              "sign in with the window's 登录京东, or add --browser\n");
    EXPECT_NE(signIn.err.find("page 1: sign-in"), std::string::npos) << signIn.err;
}

// With 60 products a page and one ad in every six, page 1 has 60 / 6 = 10 ads. Position 5 is not
// the first of its six, so the found product is reported as no ad.
TEST_F(CheckProcess, AdsOfTheLaterMarkupAreReported) {
    // The demo's 广告 page lists 手机壳's products, the first of every six an ad.
    const ProcessResult run = RunCheck(
        {"keyword", "广告", "--sku", "100012043978", "--pages", "3", "--format", "tsv"}, Proxy());
    EXPECT_EQ(run.status, kExitFound) << run.err;
    EXPECT_NE(run.out.find("\nfound\t3\t5\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\tno\tproducts\t\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("page 1: 60 products (10 ads), not found"), std::string::npos)
        << run.err;
}

// The seller's sign-in: the cookie jar the window's sign-in page keeps goes
// with every request of a check.
class JarProcess : public ::testing::Test {
  protected:
    // /Search always answers with an empty result page. Every check therefore ends not-found, and
    // only the Cookie header it sent is under test.
    JarProcess() {
        market.Serve("/Search", testing::HtmlReply(testing::SearchResultPage({})));
        JarCookie thor;
        thor.domain = ".jd.com";
        thor.includeSubdomains = true;
        thor.name = "thor";
        thor.value = "A1B2";
        // The copy keeps the value and includeSubdomains, so only the domain and the name differ.
        // The domain alone decides which cookie goes with a request to the market.
        JarCookie other = thor;
        other.domain = ".example.com";
        other.name = "other";
        cookies = {thor, other};
    }
    // The proxy is this test's FakeMarketplace, not the demo. Both variables are set, so the jar
    // is read from the scratch folder and never from the user's own.
    ProcessResult Check() {
        return cli::RunCheck({"keyword", "手机壳", "--sku", "1"}, market.BaseUrl(), {},
                             {{"VELMORA_STORE", (folder / "checks.sqlite3").string()},
                              {"VELMORA_COOKIE_JAR", jar.string()}});
    }
    // Looks at the latest /Search request. "(no request)" tells a check that asked nothing apart
    // from a request sent without any Cookie header, which gives "".
    std::string CookieSent() const {
        const auto requests = market.RequestsFor("/Search");
        return requests.empty() ? "(no request)"
                                : testing::HeaderValue(requests.back(), "Cookie").value_or("");
    }
    // Builds the whole stderr line the check prints about the jar, so a test can match it exactly
    // or count how often it appears.
    std::string Told(const std::string& reason) const {
        return "velmora-check: cookie jar " + jar.string() + ": " + reason + "\n";
    }

    using JarCookie = web::JarCookie;
    testing::FakeMarketplace market;
    tracking::testing::ScratchFolder folder;
    // Initialized from `folder`, which must stay declared above it. The velmora subfolder is not
    // made by the fixture, so the symlink test makes it itself.
    std::filesystem::path jar = folder / "velmora" / "cookies.txt";
    std::vector<JarCookie> cookies;
};

TEST_F(JarProcess, TheSignedInSellersCookiesGoWithTheCheck) {
    // No jar file exists yet. The check sends no cookie and says nothing about a jar, so a missing
    // jar is silent.
    const ProcessResult before = Check();
    EXPECT_EQ(before.status, kExitNotFound) << before.err;
    EXPECT_EQ(CookieSent(), "");
    EXPECT_EQ(before.err.find("cookie jar"), std::string::npos) << before.err;

    ASSERT_TRUE(web::WriteCookieJar(jar, cookies, nullptr));
    const ProcessResult after = Check();
    EXPECT_EQ(after.status, kExitNotFound) << after.err;
    // Only the cookie whose domain covers the market is sent; the other one in the same jar stays
    // behind.
    EXPECT_EQ(CookieSent(), "thor=A1B2");
    EXPECT_EQ(after.err.find("cookie jar"), std::string::npos) << after.err;
}

TEST_F(JarProcess, AJarOpenToOthersIsMadePrivateAndToldOnce) {
    ASSERT_TRUE(web::WriteCookieJar(jar, cookies, nullptr));
    // 0644 lets other users read the jar. The run must tighten it to 0600, still send the cookie,
    // and say so.
    ASSERT_EQ(::chmod(jar.c_str(), 0644), 0);
    const ProcessResult run = Check();
    EXPECT_EQ(run.status, kExitNotFound) << run.err;
    EXPECT_EQ(CookieSent(), "thor=A1B2");
    const std::string line =
        Told("other users could read or change it; it is now private (mode 0600)");
    ASSERT_NE(run.err.find(line), std::string::npos) << run.err;
    // find and rfind land on the same offset only when the line appears exactly once.
    EXPECT_EQ(run.err.find(line), run.err.rfind(line)) << run.err;
    struct stat status {};
    ASSERT_EQ(::stat(jar.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(JarProcess, ADamagedJarIsToldAndTheCheckGoesOn) {
    ASSERT_TRUE(web::WriteCookieJar(jar, cookies, nullptr));
    // Appends a line that cannot be parsed. The jar's good lines are still used, and the skipped
    // line is counted in the message.
    std::ofstream(jar, std::ios::app) << "half a line\n";
    const ProcessResult run = Check();
    EXPECT_EQ(run.status, kExitNotFound) << run.err;
    EXPECT_EQ(CookieSent(), "thor=A1B2");
    EXPECT_NE(run.err.find(Told("1 damaged line skipped")), std::string::npos) << run.err;
}

TEST_F(JarProcess, AnUntrustedJarIsToldAndTheCheckGoesOutWithoutIt) {
    ASSERT_TRUE(web::WriteCookieJar(folder / "elsewhere.txt", cookies, nullptr));
    std::filesystem::create_directories(jar.parent_path());
    // The jar is a symbolic link to a valid jar. The check refuses to follow it, sends no cookie
    // and still runs to a not-found.
    std::filesystem::create_symlink(folder / "elsewhere.txt", jar);
    const ProcessResult run = Check();
    EXPECT_EQ(run.status, kExitNotFound) << run.err;
    EXPECT_EQ(CookieSent(), "");
    EXPECT_NE(run.err.find(Told("not used: it is a symbolic link")), std::string::npos) << run.err;
}

// Saved pages: velmora-check read, run as a process.
class ReadProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent test processes and
        // separate tests never share files. TearDown removes it.
        dir_ = std::filesystem::temp_directory_path() /
               ("velmora-read-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode writes the bytes unchanged, so GBK text reaches the file as GBK. The returned
    // path goes straight onto the command line.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::filesystem::path dir_;
};

TEST_F(ReadProcess, ReadsAGbkPageWithoutDeclaredCharset) {
    std::vector<testing::FakeProduct> products = {{"100012043978", "华为 <font>手机壳</font>"},
                                                  {"100008348542", "苹果\t手机壳"}};
    products[1].ad = true;
    const std::string file = Write(
        "gbk.html", testing::Utf8ToGbk(testing::LaterMarkupPage(products, {.metaCharset = ""})));
    // An empty proxy works because read only opens files and never goes to the network.
    const ProcessResult run = RunCheck({"read", file}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "kind: products\n"
              "position\tsku\tad\ttitle\n"
              "side\t900000000301\tno\t热卖推荐 充电宝 10000毫安\n"
              "side\t900000000302\tno\t热卖推荐 数据线 & 充电头\n"
              "1\t100012043978\tno\t华为 手机壳\n"
              "2\t100008348542\tyes\t苹果手机壳\n");
}

TEST_F(ReadProcess, SeveralFilesAreNamedAndAMissingOneFailsTheRead) {
    const std::string signIn = Write("login.html", testing::SignInPage());
    const std::string none = Write("none.html", testing::SearchResultPage({}));
    const std::string missing = (dir_ / "missing.html").string();
    // The files are read in the order given. The missing one sits between two readable files and
    // does not stop the third. Each readable file is introduced by a "file:" line, and the missing
    // one makes the whole read kExitFailed.
    const ProcessResult run = RunCheck({"read", signIn, missing, none}, "");
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "file: " + signIn + "\nkind: sign-in\nposition\tsku\tad\ttitle\n" +
                           "file: " + none + "\nkind: no-results\nposition\tsku\tad\ttitle\n" +
                           "side\t900000000001\tno\t精选推荐\n");
    EXPECT_NE(run.err.find("cannot read " + missing), std::string::npos) << run.err;
}

// A result page of our own, cut down to two products whose names carry what
// titles on the marketplace carry: a brand-only <em>, a keyword highlight, an
// entity, line breaks and TABs of indentation, and promo words in the link.
const std::string kTitlesPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>保护套 - 商品搜索 - 京东</title>"
    "</head><body>\n<div id=\"J_goodsList\"><ul class=\"gl-warp clearfix\">\n"
    "<li data-sku=\"100012043978\" class=\"gl-item\"><div class=\"gl-i-wrap\">\n"
    "<div class=\"p-price\"><strong><em>￥</em><i>39.00</i></strong></div>\n"
    "<div class=\"p-name\">\n<a target=\"_blank\" title=\"磐石 手机保护套 &amp; 透明壳\" "
    "href=\"//item.jd.com/100012043978.html?from=search&amp;pos=1\">\n"
    "\t\t<em>磐石</em> 手机<font class=\"skcolor_ljg\">保护套</font> &amp; 透明\t壳\n"
    "\t\t<i class=\"promo-words\" id=\"J_AD_100012043978\">下单赠钢化膜</i>\n</a>\n"
    "</div></div></li>\n"
    "<li data-sku=\"100029875514\" class=\"gl-item\"><div class=\"gl-i-wrap\">\n"
    "<div class=\"p-name\">\n<a target=\"_blank\" href=\"//item.jd.com/100029875514.html\">"
    "<em>鹤岭 手机壳</em></a>\n</div></div></li>\n"
    "</ul></div></body></html>\n";

// Both the link's title attribute and its text come to this string once &amp; is decoded and the
// <em>, <font>, promo words, TABs and line breaks are dropped.
constexpr const char* kShopperTitle = "磐石 手机保护套 & 透明壳";

// The check's outcome, the store's records as CSV and a saved copy of the page
// read back all name the product by the title a shopper reads, and a condition
// copied from that title finds it.
TEST_F(ReadProcess, ACheckItsRecordAndTheSavedPageShowTheSameTitle) {
    testing::FakeMarketplace market;
    // Every /Search request gets kTitlesPage, so the keyword 保护套 lands on it at once.
    market.Serve("/Search", testing::HtmlReply(kTitlesPage));
    tracking::testing::ScratchFolder folder;
    const Environment store = {{"VELMORA_STORE", (folder / "checks.sqlite3").string()}};

    // The condition holds a decoded "&" and matches the shopper's title. The link printed beside
    // it has its &amp; decoded too.
    const ProcessResult check =
        RunCheck({"keyword", "保护套", "--title", "保护套 & 透明", "--format", "tsv"},
                 market.BaseUrl(), {}, store);
    EXPECT_EQ(check.status, kExitFound) << check.err;
    EXPECT_NE(check.out.find("\nfound\t1\t1\t"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(std::string("\t") + kShopperTitle +
                             "\t//item.jd.com/100012043978.html?from=search&pos=1\t"),
              std::string::npos)
        << check.out;

    // A condition typed with "&amp;" is compared with the decoded title as it stands, so it finds
    // nothing. Its record keeps the condition exactly as typed.
    const ProcessResult asWritten = RunCheck({"keyword", "保护套", "--title", "保护套 &amp; 透明"},
                                             market.BaseUrl(), {}, store);
    EXPECT_EQ(asWritten.status, kExitNotFound) << asWritten.err;

    const ProcessResult history = RunCheck({"history", "--format", "csv"}, "", {}, store);
    EXPECT_EQ(history.status, 0) << history.err;
    EXPECT_NE(history.out.find(kShopperTitle), std::string::npos) << history.out;
    // The only "&amp;" left is the condition the seller typed that way.
    const std::size_t typed = history.out.find(",保护套 &amp; 透明,");
    ASSERT_NE(typed, std::string::npos) << history.out;
    // amp points just past ",保护套 ", where the "&amp;" of the typed condition starts. The first
    // "&amp;" in the CSV must be that one, and no other may follow it.
    const std::size_t amp = typed + std::string(",保护套 ").size();
    EXPECT_EQ(history.out.find("&amp;"), amp) << history.out;
    EXPECT_EQ(history.out.find("&amp;", amp + 1), std::string::npos) << history.out;

    // The same page read from disk must give the title the check printed. The second product has
    // only an <em> inside its link, and that gives 鹤岭 手机壳.
    const ProcessResult read = RunCheck({"read", Write("search.html", kTitlesPage)}, "");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, std::string("kind: products\nposition\tsku\tad\ttitle\n") +
                            "1\t100012043978\tno\t" + kShopperTitle + "\n" +
                            "2\t100029875514\tno\t鹤岭 手机壳\n");
}

// A page built by script as a browser saves it once rendered: cards whose
// classes are hashed names, an ad labelled 广告, a title only in an image's
// alt, and a recommendation box beside the list.
const std::string kCardsPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>手机壳 - 商品搜索</title>"
    "</head><body><div id=\"root\"><div class=\"page_Hx2\"><div class=\"list_Hx2\">\n"
    "<div class=\"card_Hx2\" data-sku=\"100012043978\"><a href=\"//item.jd.com/"
    "100012043978.html\" title=\"华为 手机壳 &amp; 支架\"><img alt=\"华为\"></a></div>\n"
    "<div class=\"card_Hx2\" data-sku=\"100008348542\"><img alt=\"苹果\t手机壳\">"
    "<span class=\"tag_Hx2\">广告</span></div>\n"
    "<div class=\"card_Hx2\" data-sku=\"100029875514\"><div class=\"goodsTitle_Hx2\">"
    "<em>鹤岭</em> 手机壳</div></div>\n"
    "</div><div class=\"rec_Hx2\"><div class=\"card_Hx2\" data-sku=\"900000000301\">"
    "<a title=\"推荐 充电宝\"></a></div><div class=\"card_Hx2\" data-sku=\"900000000302\">"
    "<a title=\"推荐 数据线\"></a></div></div></div></div></body></html>\n";

// The first card's title comes from the link's title attribute, not the img alt, with &amp;
// decoded. The second comes from img alt with its TAB dropped and is an ad by its 广告 tag. The
// third comes from the title div with <em> stripped. The recommendation box's cards follow as
// "side".
TEST_F(ReadProcess, ReadsASavedPageBuiltByScript) {
    const ProcessResult run = RunCheck({"read", Write("cards.html", kCardsPage)}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "kind: products\n"
              "position\tsku\tad\ttitle\n"
              "1\t100012043978\tno\t华为 手机壳 & 支架\n"
              "2\t100008348542\tyes\t苹果手机壳\n"
              "3\t100029875514\tno\t鹤岭 手机壳\n"
              "side\t900000000301\tno\t推荐 充电宝\n"
              "side\t900000000302\tno\t推荐 数据线\n");
}

TEST_F(ReadProcess, WithoutFilesIsBadUsage) {
    // read with no file is a usage error, and the message names the FILE argument.
    const ProcessResult run = RunCheck({"read"}, "");
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_NE(run.err.find("FILE"), std::string::npos) << run.err;
}

// The real pages saved from the marketplace between 2017 and 2024, each with
// the list a person reads off it; kept outside the repository.
std::filesystem::path RealPages() {
    // VELMORA_SOURCE_DIR must be defined when this test is compiled. The pages live in a "shared"
    // folder beside the source folder.
    return std::filesystem::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "real-pages";
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(RealPages, ReadListsWhatAPersonReadsOffEveryPage) {
    const std::filesystem::path dir = RealPages();
    // Without the folder the test skips instead of failing. The EXPECT_GT below catches a folder
    // that has no usable pairs.
    if (!std::filesystem::is_directory(dir)) {
        GTEST_SKIP() << "no real pages at " << dir;
    }
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Only .html files that have an .expected.tsv beside them count. Any other file in the
        // folder is ignored.
        if (entry.path().extension() != ".html") {
            continue;
        }
        std::filesystem::path expectedPath = entry.path();
        // "a.html" becomes "a.expected.tsv": only the last extension is replaced.
        expectedPath.replace_extension(".expected.tsv");
        if (!std::filesystem::exists(expectedPath)) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        ++pages;
        const ProcessResult run = RunCheck({"read", entry.path().string()}, "");
        EXPECT_EQ(run.status, 0) << run.err;
        const auto newline = run.out.find('\n');
        ASSERT_NE(newline, std::string::npos) << run.out;
        // The kind line is checked on its own. Files named "login…" must read as sign-in pages,
        // and every other file as products. The rows after that line must equal the expected file
        // byte for byte.
        const std::string kindLine = run.out.substr(0, newline);
        EXPECT_EQ(run.out.substr(newline + 1), FileText(expectedPath));
        const bool login = entry.path().filename().string().starts_with("login");
        EXPECT_EQ(kindLine, login ? "kind: sign-in" : "kind: products");
    }
    EXPECT_GT(pages, 0);
}

}  // namespace
}  // namespace velmora::cli
