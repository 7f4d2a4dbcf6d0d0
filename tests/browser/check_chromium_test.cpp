// velmora-check --browser reading through the seller's Chromium (skipped where
// none is installed) and through the built-in engine, signed in as the
// window's profile is, against the demo's 2026 marketplace.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "browser/chromium_pipe.h"
#include "demo/demo_market.h"
#include "demo/passport.h"
#include "tests/cli/check_process.h"
#include "tests/demo/proxy_client.h"
#include "web/cookie_jar.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, so a
// comparison against an earlier read still shows any change.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own temporary folder, which the check later takes as its data home, and a
// demo marketplace that both the browser and the check reach as their proxy, so every marketplace
// host name lands on it.
class CheckThroughChromium : public ::testing::Test {
  protected:
    void SetUp() override {
        chromium_ = browser::FindChromium();
        if (!chromium_) {
            // A skipped test still runs TearDown; data_ is still empty then, so nothing is
            // removed.
            GTEST_SKIP() << "no Chromium or Chrome is installed";
        }
        std::string pattern = (fs::temp_directory_path() / "check-chromium-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern names the folder it created; null means
        // no folder was made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        data_ = pattern;
        market_ = std::make_unique<demo::DemoMarket>(0, demo::MarketMode::Today2026);
        proxy_ = "http://127.0.0.1:" + std::to_string(market_->Port());
    }
    void TearDown() override {
        if (!data_.empty()) {
            fs::remove_all(data_);
        }
    }

    // Signs the window's Chromium profile in, as the seller's sign-in window
    // would: the demo's form, posted by the browser itself.
    void SignInTheWindowsProfile() {
        const fs::path form = data_ / "sign-in.html";
        // The form posts to the marketplace's sign-in host, which the proxy hands to the demo
        // market, and its script submits it as soon as the page loads.
        std::ofstream(form) << "<form method=post action='http://passport.jd.com/uc/loginService'>"
                               "<input name=loginname value=seller>"
                               "<input name=nloginpwd value=secret>"
                               "<input name=ReturnUrl value='http://www.jd.com/'></form>"
                               "<script>document.forms[0].submit()</script>";
        // The sandbox is turned off only when the test runs as root, where Chromium will not start
        // with it; the virtual time budget lets the submit and its redirect finish before the DOM
        // is dumped and the browser exits.
        const std::string command =
            "'" + chromium_->string() + "' --headless=new --disable-gpu --no-first-run " +
            (geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir='" + Profile().string() +
            "' --proxy-server=" + proxy_ + " --virtual-time-budget=5000 --dump-dom 'file://" +
            form.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The profile's cookie store existing is the sign that the browser wrote the sign-in down.
        ASSERT_TRUE(fs::exists(Profile() / "Default" / "Cookies"));
    }

    // The profile sits where the check looks for it once XDG_DATA_HOME is set to data_.
    fs::path Profile() const { return data_ / "velmora" / "chromium"; }

    std::optional<fs::path> chromium_;
    fs::path data_;
    std::unique_ptr<demo::DemoMarket> market_;
    std::string proxy_;
};

TEST_F(CheckThroughChromium, FindsTheProductWithTheWindowsSignInAndLeavesItsProfileAlone) {
    SignInTheWindowsProfile();
    // Taken before the run so the last expectation can show the check read the profile without
    // writing to it.
    const std::string cookies = ReadAll(Profile() / "Default" / "Cookies");
    const ProcessResult run = RunCheck(
        {"--browser=chromium", "keyword", "手机壳", "--sku", "100012043978", "--page", "3"}, proxy_,
        {}, {{"XDG_DATA_HOME", data_.string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("found on page 3 at position 5"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("ads"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(Profile() / "Default" / "Cookies"), cookies);
}

TEST_F(CheckThroughChromium, WithoutASignInSaysToSignInInTheWindow) {
    const ProcessResult run = RunCheck({"--browser", "keyword", "手机壳", "--sku", "100012043978"},
                                       proxy_, {}, {{"XDG_DATA_HOME", data_.string()}});
    // Status 2, with the marketplace's own sign-in wording in the output, is the check's answer
    // when no signed-in profile is found.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.out.find("sign-in"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("登录京东"), std::string::npos) << run.out;
}

// The built-in engine's profile writes its cookie file when Chromium pleases,
// up to half a minute after a sign-in, while the window's cookie jar has the
// sign-in a moment after it. A check started in between reads the jar's
// cookies over the copy of the profile.
TEST(CheckThroughTheBuiltInEngine, ASignInTheProfileHasNotWrittenYetIsTakenFromTheJar) {
    std::string pattern = (fs::temp_directory_path() / "check-builtin-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path data = pattern;
    demo::DemoMarket market(0, demo::MarketMode::Today2026);
    // Sent as a proxy request, an absolute URL plus Host header, to get a real session value out
    // of the demo's sign-in service.
    const demo::RawResponse signedIn = demo::RawRequest(
        market.Port(), "POST", "http://passport.jd.com" + std::string(demo::kSignInServicePath),
        {{"Host", "passport.jd.com"}, {"Content-Type", "application/x-www-form-urlencoded"}},
        "loginname=seller&nloginpwd=secret");
    ASSERT_EQ(signedIn.status, 303);
    std::string session;
    // For a header such as "<name>=abc; Path=/", the value after "<name>=" is cut at the first
    // ';', leaving "abc"; if several headers match, the last one wins.
    for (const auto& [name, value] : signedIn.headers) {
        if (name == "Set-Cookie" && value.starts_with(std::string(demo::kSessionCookie) + "=")) {
            session = value.substr(demo::kSessionCookie.size() + 1);
            session = session.substr(0, session.find(';'));
        }
    }
    ASSERT_FALSE(session.empty());
    web::JarCookie cookie;
    cookie.domain = std::string(demo::kCookieDomain);
    cookie.includeSubdomains = true;
    cookie.path = "/";
    cookie.name = std::string(demo::kSessionCookie);
    cookie.value = session;
    const fs::path jar = data / "cookies.txt";
    // The jar is read back so the check can be shown to leave it byte for byte as it was.
    ASSERT_TRUE(web::WriteCookieJar(jar, {cookie}, nullptr));
    const std::string jarBefore = ReadAll(jar);
    // The window's profile as it stands before Chromium wrote the sign-in down.
    fs::create_directories(data / "velmora" / "browser");

    // VELMORA_COOKIE_JAR points the check at the jar written above.
    const ProcessResult run =
        RunCheck({"--browser=builtin", "keyword", "手机壳", "--sku", "100012043978", "--page", "3"},
                 "http://127.0.0.1:" + std::to_string(market.Port()), {},
                 {{"XDG_DATA_HOME", data.string()}, {"VELMORA_COOKIE_JAR", jar.string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("found on page 3 at position 5"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(jar), jarBefore);
    fs::remove_all(data);
}

}  // namespace
}  // namespace velmora::cli
