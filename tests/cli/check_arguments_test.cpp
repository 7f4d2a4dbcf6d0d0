#include <gtest/gtest.h>

#include "cli/check_command.h"
#include "cli/read_command.h"

namespace velmora::cli {
namespace {

using ranking::MatchKind;
using ranking::RankMode;
using ranking::RankSource;
using ranking::SearchOrder;

TEST(CheckArguments, KeywordWordsJoinWithSingleSpacesAndDefaultsApply) {
    const auto parsed = ParseArguments({"keyword", "手机壳", "磁吸", "--sku", "100012043978"});
    ASSERT_TRUE(parsed.command) << parsed.error;
    const auto& request = parsed.command->request;
    EXPECT_EQ(request.source, RankSource::KeywordSearch);
    EXPECT_EQ(request.keyword, "手机壳 磁吸");
    EXPECT_EQ(request.match, MatchKind::Sku);
    EXPECT_EQ(request.condition, "100012043978");
    EXPECT_EQ(request.order, SearchOrder::Relevance);
    EXPECT_EQ(request.mode, RankMode::SinglePage);
    EXPECT_EQ(request.pageText, "1");
    EXPECT_EQ(parsed.command->format, OutputFormat::Text);
}

TEST(CheckArguments, CategoryWalkWithTitleAndJson) {
    const auto parsed = ParseArguments({"category", "http://list.jd.com/list.html?cat=1,2,3",
                                        "--title", "Galaxy S", "--pages", "7", "--format", "json"});
    ASSERT_TRUE(parsed.command) << parsed.error;
    const auto& request = parsed.command->request;
    EXPECT_EQ(request.source, RankSource::CategoryList);
    EXPECT_EQ(request.listAddress, "http://list.jd.com/list.html?cat=1,2,3");
    EXPECT_EQ(request.match, MatchKind::Title);
    EXPECT_EQ(request.condition, "Galaxy S");
    EXPECT_EQ(request.mode, RankMode::Walk);
    EXPECT_EQ(request.pageCount, 7);
    EXPECT_EQ(parsed.command->format, OutputFormat::Json);
}

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* namedInError;  // the message must name the bad argument
};

class CheckArgumentsRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(CheckArgumentsRefused, NamesTheBadArgument) {
    const auto parsed = ParseArguments(GetParam().arguments);
    EXPECT_FALSE(parsed.command);
    EXPECT_FALSE(parsed.help);
    EXPECT_NE(parsed.error.find(GetParam().namedInError), std::string::npos) << parsed.error;
}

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
        BadCase{"OptionWithoutValue", {"keyword", "a", "--sku"}, "--sku"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckArguments, HelpWinsAnywhere) {
    EXPECT_TRUE(ParseArguments({"--help"}).help);
    EXPECT_TRUE(ParseArguments({"keyword", "x", "-h"}).help);
}

TEST(CheckOutput, JsonStringsEscapeWhatJsonForbids) {
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01手机"), "\"a\\\"b\\\\c\\n\\t\\u0001手机\"");
}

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

    outcome.ad = true;
    EXPECT_NE(RenderOutcome(outcome, OutputFormat::Json).find(",\"ad\":true,"), std::string::npos);
    EXPECT_NE(RenderOutcome(outcome, OutputFormat::Tsv).find("\tyes\tproducts\t"),
              std::string::npos);
    EXPECT_NE(RenderOutcome(outcome, OutputFormat::Text).find("60 products on the page, an ad)"),
              std::string::npos);
}

TEST(CheckOutput, TsvCellsEscapeTabsLineBreaksAndBackslashes) {
    EXPECT_EQ(TsvEscape("a\tb\nc\\d\re"), "a\\tb\\nc\\\\d\\re");
    EXPECT_EQ(TsvEscape("手机壳 Pro"), "手机壳 Pro");
}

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
    EXPECT_EQ(RenderOutcome(outcome, OutputFormat::Text), "the check failed on page 2: sign-in\n");
}

TEST(CheckArguments, ReadTakesFileNames) {
    const auto parsed = ParseArguments({"read", "a.html", "--", "-b.html"});
    ASSERT_TRUE(parsed.read) << parsed.error;
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.read->files, (std::vector<std::string>{"a.html", "-b.html"}));
    EXPECT_NE(ParseArguments({"read"}).error.find("FILE"), std::string::npos);
    EXPECT_NE(ParseArguments({"read", "--format", "x"}).error.find("--format"), std::string::npos);
}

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
    EXPECT_EQ(RenderSavedPage(reading),
              "kind: products\n"
              "position\tsku\tad\ttitle\n"
              "side\t501\tno\t热卖\n"
              "1\t13282965019\tyes\t联想\\t内存条\\\\\n"
              "2\t\tno\t无 SKU\n");
    EXPECT_EQ(RenderSavedPage({ranking::PageKind::SignIn, ranking::FailureReason::None, {}}),
              "kind: sign-in\nposition\tsku\tad\ttitle\n");
}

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
