// The pure parts of the Chromium engine: the protocol's JSON, how the
// browser's errors read as fetch failures, how the browser is found and what
// it is started with. No browser is started here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "browser/chromium_fetcher.h"
#include "browser/chromium_pipe.h"
#include "web/json.h"

namespace velmora::browser {
namespace {

using web::Json;

TEST(ChromiumJson, ReadsAMessageAndWritesItBack) {
    const std::optional<Json> message = Json::Parse(
        R"({"id":7,"result":{"value":[3,true,false,null,-1.5e2],"text":"a\"b\\c\n\u00e9\u4e2d\ud83d\ude00"}})");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ((*message)["id"].Number(), 7);
    const Json& value = (*message)["result"]["value"];
    ASSERT_EQ(value.Items().size(), 5u);
    EXPECT_EQ(value[0].Number(), 3);
    EXPECT_TRUE(value[1].Bool());
    EXPECT_FALSE(value[2].Bool(true));
    EXPECT_TRUE(value[3].IsNull());
    EXPECT_EQ(value[4].Number(), -150);
    EXPECT_EQ((*message)["result"]["text"].String(),
              "a\"b\\c\n\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_TRUE((*message)["missing"]["deeper"].IsNull());
    EXPECT_EQ(message->Dump(),
              "{\"id\":7,\"result\":{\"value\":[3,true,false,null,-150],\"text\":\"a\\\"b\\\\c\\n"
              "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"}}");
    EXPECT_EQ(Json::Parse(message->Dump())->Dump(), message->Dump());
}

TEST(ChromiumJson, ALoneSurrogateReadsAsTheReplacementCharacter) {
    const std::optional<Json> text = Json::Parse(R"("x\ud800y")");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->String(), "x\xEF\xBF\xBDy");
}

class ChromiumJsonRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(ChromiumJsonRejects, TextThatIsNoOneValue) {
    EXPECT_FALSE(Json::Parse(GetParam()).has_value()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Malformed, ChromiumJsonRejects,
                         ::testing::Values("", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "tru",
                                           "\"open", "\"bad\\q\"", "\"\\u12\"", "1 2", "[1]x",
                                           "\"raw\ncontrol\"", "--1", std::string(300, '[')));

struct NamedError {
    const char* text;
    web::FetchFailure failure;
};

void PrintTo(const NamedError& error, std::ostream* out) {
    *out << error.text;
}

class ChromiumNetErrors : public ::testing::TestWithParam<NamedError> {};

TEST_P(ChromiumNetErrors, ReadAsTheFetchFailureOfTheSameCause) {
    EXPECT_EQ(FailureOfNetErrorText(GetParam().text), GetParam().failure) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ChromiumNetErrors,
    ::testing::Values(NamedError{"net::ERR_CONNECTION_REFUSED", web::FetchFailure::Refused},
                      NamedError{"net::ERR_NAME_NOT_RESOLVED", web::FetchFailure::Dns},
                      NamedError{"net::ERR_CERT_AUTHORITY_INVALID", web::FetchFailure::Tls},
                      NamedError{"net::ERR_SSL_PROTOCOL_ERROR", web::FetchFailure::Tls},
                      NamedError{"net::ERR_TIMED_OUT", web::FetchFailure::Timeout},
                      NamedError{"net::ERR_TOO_MANY_REDIRECTS", web::FetchFailure::RedirectLoop},
                      NamedError{"net::ERR_ABORTED", web::FetchFailure::Cancelled},
                      NamedError{"net::ERR_UNSAFE_PORT", web::FetchFailure::BadAddress},
                      NamedError{"net::ERR_EMPTY_RESPONSE", web::FetchFailure::Network}));

TEST(ChromiumIdentity, TheUserAgentNeverSaysHeadless) {
    EXPECT_EQ(PresentedUserAgent("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like "
                                 "Gecko) HeadlessChrome/156.0.0.0 Safari/537.36"),
              "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/156.0.0.0 Safari/537.36");
}

// A folder of its own, removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "velmora-chromium-XXXXXX");
        path_ = mkdtemp(name.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::filesystem::path MakeProgram(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path program = folder / name;
    std::ofstream(program) << "#!/bin/sh\n";
    chmod(program.c_str(), 0755);
    return program;
}

TEST(FindChromium, TakesTheChosenPathOrNothingAtAll) {
    TempFolder folder;
    const std::filesystem::path chosen = MakeProgram(folder.Path(), "my-chrome");
    MakeProgram(folder.Path(), "chromium");
    std::map<std::string, std::string> env{{"VELMORA_CHROMIUM", chosen.string()},
                                           {"PATH", folder.Path().string()}};
    const auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(std::string(name));
        return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(FindChromium(lookup), chosen);
    // A chosen browser that is not there is not quietly swapped for another.
    env["VELMORA_CHROMIUM"] = (folder.Path() / "gone").string();
    EXPECT_EQ(FindChromium(lookup), std::nullopt);
}

TEST(FindChromium, SearchesPathForTheKnownNamesInOrder) {
    TempFolder first;
    TempFolder second;
    const std::filesystem::path chrome = MakeProgram(first.Path(), "google-chrome");
    const std::filesystem::path chromium = MakeProgram(second.Path(), "chromium-browser");
    // Not executable: passed over.
    std::ofstream(first.Path() / "chromium") << "";
    std::map<std::string, std::string> env{
        {"PATH", ":relative:" + first.Path().string() + ":" + second.Path().string()}};
    const auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(std::string(name));
        return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(FindChromium(lookup), chromium);
    env["PATH"] = first.Path().string();
    EXPECT_EQ(FindChromium(lookup), chrome);
    env["PATH"] = "/nonexistent";
    EXPECT_EQ(FindChromium(lookup), std::nullopt);
}

bool Has(const std::vector<std::string>& arguments, const std::string& wanted) {
    return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

TEST(ChromiumArguments, HeadlessOnThePipeWithTheProfileAndTheWholeRouteThroughTheProxy) {
    ChromiumLaunch launch;
    launch.profileFolder = "/data/velmora/chromium";
    launch.proxy = "http://127.0.0.1:8080";
    const std::vector<std::string> arguments = ChromiumArguments(launch);
    EXPECT_TRUE(Has(arguments, "--remote-debugging-pipe"));
    EXPECT_TRUE(Has(arguments, "--headless=new"));
    EXPECT_TRUE(Has(arguments, "--user-data-dir=/data/velmora/chromium"));
    EXPECT_TRUE(Has(arguments, "--proxy-server=http://127.0.0.1:8080"));
    EXPECT_TRUE(Has(arguments, "--proxy-bypass-list=<-loopback>"));
    EXPECT_EQ(Has(arguments, "--no-sandbox"), geteuid() == 0);
    EXPECT_EQ(arguments.back(), "about:blank");

    launch.headless = false;
    launch.proxy.reset();
    launch.startPage = "http://passport.example/login";
    const std::vector<std::string> window = ChromiumArguments(launch);
    EXPECT_FALSE(Has(window, "--headless=new"));
    EXPECT_TRUE(std::none_of(window.begin(), window.end(), [](const std::string& argument) {
        return argument.rfind("--proxy", 0) == 0;
    }));
    EXPECT_EQ(window.back(), "http://passport.example/login");
}

TEST(ProfileHolder, AFreeProfileOrOneLeftByAGoneBrowserHasNone) {
    TempFolder profile;
    EXPECT_EQ(ProfileHolder(profile.Path()), std::nullopt);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string alive = std::string(host) + "-" + std::to_string(getpid());
    std::filesystem::create_symlink(alive, profile.Path() / "SingletonLock");
    EXPECT_EQ(ProfileHolder(profile.Path()), alive);
    std::filesystem::remove(profile.Path() / "SingletonLock");
    // Far above any pid the kernel hands out.
    std::filesystem::create_symlink(std::string(host) + "-2147483000",
                                    profile.Path() / "SingletonLock");
    EXPECT_EQ(ProfileHolder(profile.Path()), std::nullopt);
}

}  // namespace
}  // namespace velmora::browser
