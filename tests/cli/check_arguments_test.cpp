/*
 * Tests for the command-line front end, driven through ParseArguments, ParseDate, the renderers
 * and the exit-status mapping. Each test feeds a list of words as a shell would pass them and
 * checks either the filled-in request (the command, tracked, track, history, exportRecords or read
 * member) or an error message that must contain a given piece of text. Parameterised suites use
 * small case structs whose name field both labels a failure through PrintTo and becomes the gtest
 * case name. SinceDates pins TZ to UTC for each case so that date parsing gives fixed second
 * counts.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/read_command.h"

namespace velmora::cli {
namespace {

using ranking::MatchKind;
using ranking::RankMode;
using ranking::RankSource;
using ranking::SearchOrder;

// Only the subcommand, two keyword words and --sku are given, so every other field shows its
// default: relevance order, a single page whose text is "1", and plain text output.
TEST(CheckArguments, KeywordWordsJoinWithSingleSpacesAndDefaultsApply) {
    // The two separate words reach the request as one keyword, joined by a single space.
    const auto parsed = ParseArguments({"keyword", "手机壳", "磁吸", "--sku", "100012043978"});
    ASSERT_TRUE(parsed.command) << parsed.error;
    const auto& request = parsed.command->request;
    EXPECT_EQ(request.source, RankSource::KeywordSearch);
    EXPECT_EQ(request.keyword, "手机壳 磁吸");
    EXPECT_EQ(request.match, MatchKind::WholeSku);
    EXPECT_EQ(request.condition, "100012043978");
    EXPECT_EQ(request.order, SearchOrder::Relevance);
    EXPECT_EQ(request.mode, RankMode::SinglePage);
    EXPECT_EQ(request.pageText, "1");
    EXPECT_EQ(parsed.command->format, OutputFormat::Text);
}

// Values as a shell hands them over: glued with "=", starting with a dash
// (a title piece such as "-2024款"), and words after "--" that look like options.
TEST(CheckArguments, ValuesAndWordsInEveryFormTheShellGives) {
    // Each case lists the words handed over, plus the keyword and the match condition the parser
    // must pull out of them.
    const struct {
        std::vector<std::string> arguments;
        std::string keyword;
        std::string condition;
    } cases[] = {
        {{"keyword", "手机壳", "--sku=100012043978"}, "手机壳", "100012043978"},
        {{"keyword", "手机壳", "--title", "-2024款"}, "手机壳", "-2024款"},
        {{"keyword", "--title", "壳", "--", "--sku", "-x"}, "--sku -x", "壳"},
        {{"--browser", "keyword", "a", "--title", "b"}, "a", "b"},
    };
    // ASSERT_TRUE stops the test at the first case that fails to parse, because the EXPECTs below
    // would otherwise dereference an empty command.
    for (const auto& c : cases) {
        const auto parsed = ParseArguments(c.arguments);
        ASSERT_TRUE(parsed.command) << parsed.error;
        EXPECT_EQ(parsed.command->request.keyword, c.keyword);
        EXPECT_EQ(parsed.command->request.condition, c.condition);
    }
}

// A bare --browser turns browser use on with the Either choice, and --browser=NAME also picks
// which browser. The option may come before the subcommand, and the tracked subcommand accepts it
// as well.
TEST(CheckArguments, BrowserNamesWhichBrowserReadsThePages) {
    const struct {
        std::vector<std::string> arguments;
        bool browser;
        BrowserChoice choice;
    } cases[] = {
        {{"keyword", "a", "--sku", "1"}, false, BrowserChoice::Either},
        {{"keyword", "a", "--sku", "1", "--browser"}, true, BrowserChoice::Either},
        {{"--browser=chromium", "keyword", "a", "--sku", "1"}, true, BrowserChoice::Chromium},
        {{"tracked", "--browser=builtin"}, true, BrowserChoice::Builtin},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseArguments(c.arguments);
        ASSERT_TRUE(parsed.error.empty()) << parsed.error;
        EXPECT_EQ(parsed.browser, c.browser);
        EXPECT_EQ(parsed.browserChoice, c.choice);
    }
    // An unknown browser name is refused, and the message quotes the value, here 'firefox'.
    const auto refused = ParseArguments({"keyword", "a", "--sku", "1", "--browser=firefox"});
    EXPECT_NE(refused.error.find("'firefox'"), std::string::npos) << refused.error;
}

// In every case the second-to-last word is the option that was repeated: --sku, --store and
// --since. So the error has to name that option, and no command or history request may be
// produced.
TEST(CheckArguments, AnOptionGivenTwiceIsRefusedByName) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"keyword", "a", "--sku", "1", "--sku", "2"},
          std::vector<std::string>{"keyword", "a", "--sku", "1", "--store", "x", "--store", "y"},
          std::vector<std::string>{"history", "--since", "2024-01-01", "--since", "2024-02-01"}}) {
        const auto parsed = ParseArguments(arguments);
        EXPECT_FALSE(parsed.command || parsed.history);
        // The first case gives "--sku" and the third gives "--since". This works only because each
        // repeated option is followed by exactly one value.
        EXPECT_NE(parsed.error.find(arguments[arguments.size() - 2]), std::string::npos)
            << parsed.error;
    }
}

// Giving --pages switches to walk mode with that page count. The list address is kept exactly as
// given, including its http scheme.
TEST(CheckArguments, CategoryWalkWithTitleAndJson) {
    const auto parsed = ParseArguments({"category", "http://list.jd.com/list.html?cat=1,2,3",
                                        "--title", "Galaxy S", "--pages", "7", "--format", "json"});
    ASSERT_TRUE(parsed.command) << parsed.error;
    const auto& request = parsed.command->request;
    EXPECT_EQ(request.source, RankSource::CategoryList);
    EXPECT_EQ(request.listAddress, "http://list.jd.com/list.html?cat=1,2,3");
    EXPECT_EQ(request.match, MatchKind::Title);
    EXPECT_EQ(request.condition, "Galaxy S");
    // Walk mode comes from --pages 7 and not from the category source. The default, shown in the
    // first test, is a single page.
    EXPECT_EQ(request.mode, RankMode::Walk);
    EXPECT_EQ(request.pageCount, 7);
    EXPECT_EQ(parsed.command->format, OutputFormat::Json);
}

// One refused argument list, shared by the check suite and the store suite below. namedInError is
// matched as a substring of the error message.
struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* namedInError;  // the message must name the bad argument
};

// A failing case names itself.
inline void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Empty fixture, used only so the check-command cases can be run as parameters.
class CheckArgumentsRefused : public ::testing::TestWithParam<BadCase> {};

// A refusal must give no command and no help flag, and its message must contain the expected piece
// of text.
TEST_P(CheckArgumentsRefused, NamesTheBadArgument) {
    const auto parsed = ParseArguments(GetParam().arguments);
    EXPECT_FALSE(parsed.command);
    EXPECT_FALSE(parsed.help);
    EXPECT_NE(parsed.error.find(GetParam().namedInError), std::string::npos) << parsed.error;
}

// The name generator turns each case name into a gtest case name, so the names must be unique and
// usable as identifiers. Limits worth noting: 100 pages is accepted, as the later test shows,
// while 101 is refused. 2147483648 is one past the largest 32-bit int, and it must still get the
// page-limit message rather than an overflow error. "00" reads as zero, so it is refused as below
// one. A 21-digit SKU is refused even though every character is a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckArgumentsRefused,
    ::testing::Values(
        BadCase{"NoSubcommand", {}, "subcommand"},
        BadCase{"UnknownSubcommand", {"rank", "x", "--sku", "1"}, "rank"},
        BadCase{"NoCondition", {"keyword", "手机壳"}, "--sku"},
        BadCase{"EmptyCondition", {"keyword", "手机壳", "--title", ""}, "empty"},
        BadCase{"TwoConditions", {"keyword", "a", "--sku", "1", "--title", "b"}, "--title"},
        BadCase{"NoWords", {"keyword", "--sku", "1"}, "WORDS"},
        BadCase{"NoAddress", {"category", "--sku", "1"}, "ADDRESS"},
        BadCase{"TwoAddresses", {"category", "a", "b", "--sku", "1"}, "'b'"},
        BadCase{"PageZero", {"keyword", "a", "--sku", "1", "--page", "0"}, "--page"},
        BadCase{"PagesNotANumber", {"keyword", "a", "--sku", "1", "--pages", "5x"}, "5x"},
        BadCase{"PageAndPages",
                {"keyword", "a", "--sku", "1", "--page", "2", "--pages", "3"},
                "--pages"},
        BadCase{"BadOrder", {"keyword", "a", "--sku", "1", "--order", "price"}, "price"},
        BadCase{"OrderOnCategory", {"category", "a", "--sku", "1", "--order", "sales"}, "--order"},
        BadCase{"BadFormat", {"keyword", "a", "--sku", "1", "--format", "xml"}, "xml"},
        BadCase{"UnknownOption", {"keyword", "a", "--sku", "1", "--fast", "1"}, "--fast"},
        BadCase{"OptionWithoutValue", {"keyword", "a", "--sku"}, "--sku"},
        BadCase{"EmptySku", {"keyword", "手机壳", "--sku", ""}, "empty"},
        BadCase{"BlankTitle", {"keyword", "手机壳", "--title", " \t"}, "blank"},
        BadCase{"SkuWithLetters", {"keyword", "手机壳", "--sku", "1000abc"}, "'1000abc'"},
        BadCase{"SkuWithSign", {"keyword", "手机壳", "--sku", "-12"}, "'-12'"},
        BadCase{"SkuLink", {"keyword", "a", "--sku", "item.jd.com/1.html"}, "digits only"},
        BadCase{"SkuTooLong", {"keyword", "a", "--sku", std::string(21, '9')}, "digits only"},
        BadCase{"EmptyKeyword", {"keyword", "", "--sku", "1"}, "blank"},
        BadCase{"BlankKeyword", {"keyword", " ", "\u3000", "--sku", "1"}, "blank"},
        BadCase{
            "PagesPastTheLast", {"keyword", "a", "--sku", "1", "--pages", "101"}, "at most 100"},
        BadCase{"PagesPastInt32",
                {"keyword", "a", "--sku", "1", "--pages", "2147483648"},
                "at most 100 pages"},
        BadCase{"PagePastTheLast", {"keyword", "a", "--sku", "1", "--page", "101"}, "at most 100"},
        BadCase{"PagesZeros", {"keyword", "a", "--sku", "1", "--pages", "00"}, "at least 1"},
        BadCase{"PagesSigned", {"keyword", "a", "--sku", "1", "--pages", "+5"}, "'+5'"},
        BadCase{"AddressNotAnAddress", {"category", "hello world", "--sku", "1"}, "'hello world'"},
        BadCase{"AddressCategoryNotNumbers",
                {"category", "list.jd.com/list.html?cat=abc", "--sku", "1"},
                "'abc'"},
        BadCase{"AddressOtherScheme",
                {"category", "ftp://list.jd.com/list.html?cat=1", "--sku", "1"},
                "ftp://"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tracked subcommand collects every free word as a name, even when an option comes between
// them, so "--no-wait" sits between "壳 A" and "B" here. The name with a space stays one name
// because it was one shell word.
TEST(StoreArguments, TrackedTakesNamesNoWaitFormatAndStore) {
    const auto parsed =
        ParseArguments({"tracked", "壳 A", "--no-wait", "B", "--format", "tsv", "--store", "s.db"});
    ASSERT_TRUE(parsed.tracked) << parsed.error;
    EXPECT_EQ(parsed.tracked->names, (std::vector<std::string>{"壳 A", "B"}));
    EXPECT_TRUE(parsed.tracked->noWait);
    EXPECT_EQ(parsed.tracked->format, OutputFormat::Tsv);
    EXPECT_EQ(parsed.tracked->store, "s.db");
    EXPECT_FALSE(parsed.command);
}

// After the track name, track add reads the same source, condition and page options as the check
// subcommands. A title containing a comma and quotes passes through unchanged.
TEST(StoreArguments, TrackAddReadsTheCheckAsTheCheckCommandsDo) {
    const auto parsed =
        ParseArguments({"track", "add", "主图", "category", "list.jd.com/list.html?cat=1#J_main",
                        "--title", "Galaxy, \"S\"", "--pages", "4"});
    ASSERT_TRUE(parsed.track) << parsed.error;
    EXPECT_EQ(parsed.track->action, TrackAction::Add);
    EXPECT_EQ(parsed.track->name, "主图");
    const auto& request = parsed.track->request;
    EXPECT_EQ(request.source, RankSource::CategoryList);
    // The stored address is normalised: a scheme-less address gains https and loses the fragment
    // after #. A check command's address is kept as typed, as the category test shows.
    EXPECT_EQ(request.listAddress, "https://list.jd.com/list.html?cat=1");
    EXPECT_EQ(request.match, MatchKind::Title);
    EXPECT_EQ(request.condition, "Galaxy, \"S\"");
    EXPECT_EQ(request.mode, RankMode::Walk);
    EXPECT_EQ(request.pageCount, 4);
}

// The date given after --since ends in Z, so it is read as UTC. 2024-05-01 at midnight UTC is
// 1714521600, and adding 8 hours (28800 seconds) gives 1714550400.
TEST(StoreArguments, HistoryAndExportTakeANameAndADate) {
    const auto history =
        ParseArguments({"history", "主图", "--since", "2024-05-01T08:00Z", "--format", "json"});
    ASSERT_TRUE(history.history) << history.error;
    EXPECT_EQ(history.history->name, "主图");
    EXPECT_EQ(history.history->sinceUtc, 1714550400);
    EXPECT_EQ(history.history->format, tracking::RecordFormat::Json);

    // Export needs only a file. The name and --since are optional, and they stay empty when not
    // given.
    const auto exported = ParseArguments({"export", "out.csv"});
    ASSERT_TRUE(exported.exportRecords) << exported.error;
    EXPECT_EQ(exported.exportRecords->file, "out.csv");
    EXPECT_FALSE(exported.exportRecords->name);
    EXPECT_FALSE(exported.exportRecords->sinceUtc);
}

// Empty fixture for the store-subcommand refusals.
class StoreArgumentsRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(StoreArgumentsRefused, NamesTheBadArgument) {
    const auto parsed = ParseArguments(GetParam().arguments);
    // Every result member must stay empty, so a refused store subcommand cannot fall through to
    // some other request.
    EXPECT_FALSE(parsed.tracked || parsed.track || parsed.history || parsed.exportRecords ||
                 parsed.command);
    EXPECT_NE(parsed.error.find(GetParam().namedInError), std::string::npos) << parsed.error;
}

// Each subcommand allows only some formats: tracked refuses csv, history refuses text, and track
// add and export refuse --format altogether. HistoryNoSuchDay shows that dates are checked against
// the calendar, not just for shape.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreArgumentsRefused,
    ::testing::Values(
        BadCase{"TrackedFormat", {"tracked", "--format", "csv"}, "'csv'"},
        BadCase{"TrackedTwice", {"tracked", "--no-wait", "--no-wait"}, "--no-wait"},
        BadCase{"TrackWithoutAction", {"track"}, "add"},
        BadCase{"TrackAddWithoutName", {"track", "add"}, "NAME"},
        BadCase{"TrackAddWithoutCheck", {"track", "add", "a"}, "keyword"},
        BadCase{"TrackAddFormat",
                {"track", "add", "a", "keyword", "b", "--sku", "1", "--format", "json"},
                "--format"},
        BadCase{
            "TrackAddUnknownSource", {"track", "add", "a", "shop", "b", "--sku", "1"}, "'shop'"},
        BadCase{"TrackRemoveTwoNames", {"track", "remove", "a", "b"}, "'b'"},
        BadCase{"TrackRenameOneName", {"track", "rename", "a"}, "OLD NEW"},
        BadCase{"HistoryTextFormat", {"history", "--format", "text"}, "'text'"},
        BadCase{"HistoryTwoNames", {"history", "a", "b"}, "'b'"},
        BadCase{"HistoryNoSuchDay", {"history", "--since", "2024-02-30"}, "'2024-02-30'"},
        BadCase{"ExportFormat", {"export", "a.csv", "--format", "tsv"}, "--format"},
        BadCase{"ExportNoFile", {"export", "--since", "2024-01-01"}, "FILE"}),
    [](const auto& info) { return std::string(info.param.name); });

// A date text and the UTC seconds it must parse to.
struct DateCase {
    const char* name;
    const char* text;
    std::optional<int64_t> utc;  // nullopt: refused
};

// A failing case names itself.
inline void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

// Local times are read as this machine's; the test makes that UTC.
class SinceDates : public ::testing::TestWithParam<DateCase> {
  protected:
    // TZ is saved before it is overwritten, so TearDown can tell an unset TZ apart from one that
    // was set.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
        // tzset makes the C library read the new TZ. Without it, local times could still be
        // converted in the machine's zone, and the expected seconds would depend on where the test
        // runs.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    // Puts back the saved zone, or unsets TZ if none was set, so that later tests run in the zone
    // the process started with.
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

// A refused text must give an empty optional, which compares equal to the case's nullopt.
TEST_P(SinceDates, ReadAsUtcSeconds) {
    EXPECT_EQ(ParseDate(GetParam().text), GetParam().utc);
}

// Worked values: 2024-05-01 is 1714521600. Adding 08:30 (30600 seconds) gives 1714552200, and the
// "Z" form gives the same number because the zone is UTC. A +08:00 offset subtracts 28800, giving
// 1714523400. 2024-02-29 is 62 days before May 1, giving 1709164800, while the same day in 2023 is
// refused. Hour 24 and any trailing character are refused.
INSTANTIATE_TEST_SUITE_P(Cases, SinceDates,
                         ::testing::Values(DateCase{"Day", "2024-05-01", 1714521600},
                                           DateCase{"DayAndTime", "2024-05-01T08:30", 1714552200},
                                           DateCase{"Seconds", "2024-05-01 08:30:15", 1714552215},
                                           DateCase{"Utc", "2024-05-01T08:30:00Z", 1714552200},
                                           DateCase{"Offset", "2024-05-01T08:30+08:00", 1714523400},
                                           DateCase{"LeapDay", "2024-02-29", 1709164800},
                                           DateCase{"NoLeapDay", "2023-02-29", std::nullopt},
                                           DateCase{"Month13", "2024-13-01", std::nullopt},
                                           DateCase{"Hour24", "2024-05-01T24:00", std::nullopt},
                                           DateCase{"Slashes", "2024/05/01", std::nullopt},
                                           DateCase{"Trailing", "2024-05-01x", std::nullopt},
                                           DateCase{"Empty", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each listed text must appear somewhere in the help, covering the usage line of every subcommand
// and the environment variables it mentions.
TEST(CheckArguments, HelpShowsTheUsageOfEverySubcommand) {
    const std::string help = HelpText();
    for (const char* usage :
         {"velmora-check keyword WORDS", "velmora-check category ADDRESS", "velmora-check tracked",
          "velmora-check track add NAME keyword", "velmora-check track add NAME category",
          "track remove NAME", "track rename OLD NEW", "velmora-check track list",
          "velmora-check history [NAME] [--since DATE] [--format csv|tsv|json]",
          "velmora-check export FILE.csv", "velmora-check read FILE", "--no-wait", "--store",
          "VELMORA_STORE", "VELMORA_COOKIE_JAR", "no_proxy", " 75 "}) {
        EXPECT_NE(help.find(usage), std::string::npos) << usage;
    }
}

// -h or --help sets the help flag even after a subcommand and its words.
TEST(CheckArguments, HelpWinsAnywhere) {
    EXPECT_TRUE(ParseArguments({"--help"}).help);
    EXPECT_TRUE(ParseArguments({"keyword", "x", "-h"}).help);
}

TEST(CheckOutput, JsonStringsEscapeWhatJsonForbids) {
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01手机"), "\"a\\\"b\\\\c\\n\\t\\u0001手机\"");
}

// One found outcome is rendered in the three formats. The title holds a real tab, so JSON and TSV
// escape it while the text form prints it as is.
TEST(CheckOutput, FoundOutcomeInEveryFormat) {
    ranking::RankOutcome outcome;
    outcome.outcome = ranking::Outcome::Found;
    outcome.page = 3;
    outcome.position = 5;
    outcome.overallRank = 125;
    outcome.pageProducts = 60;
    outcome.title = "磁吸\t手机壳";
    outcome.link = "//item.jd.com/100012043978.html";
    outcome.kind = ranking::PageKind::Products;
    // JSON keeps a fixed key order, and reason is present even when empty. The outcome and kind
    // are spelled in lower case.
    EXPECT_EQ(RenderOutcome(outcome, OutputFormat::Json),
              "{\"outcome\":\"found\",\"page\":3,\"position\":5,\"overallRank\":125,"
              "\"pageProducts\":60,\"title\":\"磁吸\\t手机壳\",\"link\":\"//item.jd.com/"
              "100012043978.html\",\"ad\":false,\"kind\":\"products\",\"reason\":\"\"}\n");
    EXPECT_EQ(
        RenderOutcome(outcome, OutputFormat::Tsv),
        "outcome\tpage\tposition\toverallRank\tpageProducts\ttitle\tlink\tad\tkind\treason\n"
        "found\t3\t5\t125\t60\t磁吸\\t手机壳\t//item.jd.com/100012043978.html\tno\tproducts\t\n");
    EXPECT_EQ(RenderOutcome(outcome, OutputFormat::Text),
              "found on page 3 at position 5 (overall rank 125, 60 products on the page)\n"
              "磁吸\t手机壳\n//item.jd.com/100012043978.html\n");

    // Setting the ad flag changes only that field: JSON says true, TSV says "yes", and the text
    // form adds ", an ad" inside the parentheses.
    outcome.ad = true;
    EXPECT_NE(RenderOutcome(outcome, OutputFormat::Json).find(",\"ad\":true,"), std::string::npos);
    EXPECT_NE(RenderOutcome(outcome, OutputFormat::Tsv).find("\tyes\tproducts\t"),
              std::string::npos);
    EXPECT_NE(RenderOutcome(outcome, OutputFormat::Text).find("60 products on the page, an ad)"),
              std::string::npos);
}

// Carriage return is escaped as well. Text with no tab, line break or backslash comes back
// unchanged.
TEST(CheckOutput, TsvCellsEscapeTabsLineBreaksAndBackslashes) {
    EXPECT_EQ(TsvEscape("a\tb\nc\\d\re"), "a\\tb\\nc\\\\d\\re");
    EXPECT_EQ(TsvEscape("手机壳 Pro"), "手机壳 Pro");
}

// A page of the no-results kind counts as not found, while a failed outcome on a sign-in page
// counts as failed. Only the text form adds the advice line under the outcome.
TEST(CheckOutput, NoResultsIsNotFoundAndEveryOtherPageWithoutProductsFails) {
    ranking::RankOutcome outcome;
    outcome.page = 2;
    outcome.outcome = ranking::Outcome::NotFound;
    outcome.kind = ranking::PageKind::NoResults;
    EXPECT_EQ(ExitStatusFor(outcome), kExitNotFound);
    EXPECT_EQ(RenderOutcome(outcome, OutputFormat::Text),
              "not found: the marketplace found no results on page 2\n");
    outcome.outcome = ranking::Outcome::Failed;
    outcome.kind = ranking::PageKind::SignIn;
    EXPECT_EQ(ExitStatusFor(outcome), kExitFailed);
    EXPECT_EQ(RenderOutcome(outcome, OutputFormat::Text),
              "the check failed on page 2: sign-in\n"
              "sign in with the window's 登录京东, or add --browser\n");
    // TSV and JSON stay one row: the note goes to standard error.
    EXPECT_EQ(RenderOutcome(outcome, OutputFormat::Tsv).find("登录京东"), std::string::npos);
}

// 100 is the highest page accepted, both as a walk count and as a single page, which is kept as
// the text "100".
TEST(CheckArguments, PagesUpToTheLastListedOne) {
    const auto walk = ParseArguments({"keyword", "a", "--sku", "1", "--pages", "100"});
    ASSERT_TRUE(walk.command) << walk.error;
    EXPECT_EQ(walk.command->request.pageCount, 100);
    const auto page = ParseArguments({"keyword", "a", "--sku", "1", "--page", "100"});
    ASSERT_TRUE(page.command) << page.error;
    EXPECT_EQ(page.command->request.pageText, "100");
}

// One page kind and browser setting, with the advice line WhatToDo must return. An empty advice
// means no line.
struct AdviceCase {
    const char* name;
    ranking::PageKind kind;
    bool browser;
    const char* advice;
};

// A failing case names itself.
inline void PrintTo(const AdviceCase& c, std::ostream* os) {
    *os << c.name;
}

// Empty fixture for the advice cases.
class FailedCheckAdvice : public ::testing::TestWithParam<AdviceCase> {};

// The advice is checked twice: on its own from WhatToDo, and inside the rendered text of a failed
// outcome on page 1.
TEST_P(FailedCheckAdvice, SaysWhatToDo) {
    const AdviceCase& c = GetParam();
    EXPECT_EQ(WhatToDo(c.kind, c.browser), c.advice);
    ranking::RankOutcome outcome;
    outcome.outcome = ranking::Outcome::Failed;
    outcome.page = 1;
    outcome.kind = c.kind;
    const std::string text = RenderOutcome(outcome, OutputFormat::Text, c.browser);
    // A note of its own under the outcome line, or the outcome line alone.
    const std::string outcomeLine =
        "the check failed on page 1: " + std::string(ranking::PageKindName(c.kind)) + "\n";
    // An empty advice leaves only the outcome line, with no trailing blank line added.
    EXPECT_EQ(text, *c.advice == '\0' ? outcomeLine : outcomeLine + c.advice + "\n");
}

// When the pages are already read through the browser, the advice drops "add --browser". The
// sign-in advice keeps its first half, the script-shell advice becomes empty, and the verification
// advice stays the same either way. Rate-limit and plain failure give no advice.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedCheckAdvice,
    ::testing::Values(
        AdviceCase{"SignIn", ranking::PageKind::SignIn, false,
                   "sign in with the window's 登录京东, or add --browser"},
        AdviceCase{"SignInThroughTheBrowser", ranking::PageKind::SignIn, true,
                   "sign in with the window's 登录京东"},
        AdviceCase{"ScriptShell", ranking::PageKind::ScriptShell, false, "add --browser"},
        AdviceCase{"ScriptShellThroughTheBrowser", ranking::PageKind::ScriptShell, true, ""},
        AdviceCase{"Verification", ranking::PageKind::Verification, false,
                   "open the window and pass the check with its 打开验证页面"},
        AdviceCase{"VerificationThroughTheBrowser", ranking::PageKind::Verification, true,
                   "open the window and pass the check with its 打开验证页面"},
        AdviceCase{"RateLimit", ranking::PageKind::RateLimit, false, ""},
        AdviceCase{"Failed", ranking::PageKind::Failed, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Read takes file names. A name starting with a dash is accepted after "--". Giving no file, or
// giving --format, is refused.
TEST(CheckArguments, ReadTakesFileNames) {
    const auto parsed = ParseArguments({"read", "a.html", "--", "-b.html"});
    ASSERT_TRUE(parsed.read) << parsed.error;
    EXPECT_FALSE(parsed.command);
    // The "--" itself is not kept as a file name.
    EXPECT_EQ(parsed.read->files, (std::vector<std::string>{"a.html", "-b.html"}));
    EXPECT_NE(ParseArguments({"read"}).error.find("FILE"), std::string::npos);
    EXPECT_NE(ParseArguments({"read", "--format", "x"}).error.find("--format"), std::string::npos);
}

// Saved-page output is a kind line and a TSV header, then one row per product in order.
TEST(ReadOutput, KindLineThenTheProductsAsTsv) {
    ranking::SavedPageReading reading;
    reading.kind = ranking::PageKind::Products;
    ranking::MarkupProduct side;
    side.side = true;
    side.sku = "501";
    side.title = "热卖";
    ranking::MarkupProduct ad;
    ad.ad = true;
    ad.sku = "13282965019";
    ad.title = "联想\t内存条\\";
    ranking::MarkupProduct plain;
    plain.sku = "";
    plain.title = "无 SKU";
    reading.products = {side, ad, plain};
    // A side product is marked "side" and does not use up a position, so the ad and the plain
    // product are numbered 1 and 2. An empty SKU leaves an empty cell, and the tab and backslash
    // in the title are escaped as in TsvEscape.
    EXPECT_EQ(RenderSavedPage(reading),
              "kind: products\n"
              "position\tsku\tad\ttitle\n"
              "side\t501\tno\t热卖\n"
              "1\t13282965019\tyes\t联想\\t内存条\\\\\n"
              "2\t\tno\t无 SKU\n");
    // A page with no products still prints the kind line and the header.
    EXPECT_EQ(RenderSavedPage({ranking::PageKind::SignIn, ranking::FailureReason::None, {}}),
              "kind: sign-in\nposition\tsku\tad\ttitle\n");
}

// One outcome object is reused across the loop, and only its outcome field changes, so the exit
// status depends on that field alone.
TEST(CheckOutput, ExitStatusKeepsNotFoundAndFailedApart) {
    ranking::RankOutcome outcome;
    for (const auto& [kind, status] :
         std::vector<std::pair<ranking::Outcome, int>>{{ranking::Outcome::Found, kExitFound},
                                                       {ranking::Outcome::NotFound, kExitNotFound},
                                                       {ranking::Outcome::Failed, kExitFailed}}) {
        outcome.outcome = kind;
        EXPECT_EQ(ExitStatusFor(outcome), status);
    }
}

}  // namespace
}  // namespace velmora::cli
