// The word services' replies in every shape they have come in, and replies
// that are broken, empty or far too big: each gives its words or none, and
// none of them crashes or hangs the reading.
#include "titles/service_replies.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "titles/hot_words.h"

namespace velmora::titles {

// gtest looks up PrintTo by argument-dependent lookup in the argument's namespace, so this
// overload sits in velmora::titles, outside the anonymous namespace. A failing comparison then
// prints each word as {word, amount} rather than raw bytes.
void PrintTo(const SuggestedWord& word, std::ostream* os) {
    *os << "{" << word.word << ", " << word.amount << "}";
}

namespace {

// `name` becomes the test-name suffix through the lambda at the end of the instantiation, so each
// case needs a distinct name made of letters and digits.
struct SuggestionCase {
    const char* name;
    std::string reply;
    std::vector<SuggestedWord> expected;
};

// A failing case names itself.
inline void PrintTo(const SuggestionCase& c, std::ostream* os) {
    *os << c.name;
}

class SuggestionShapes : public ::testing::TestWithParam<SuggestionCase> {};

// The whole vector is compared, so order matters, and so do dropped entries. Amounts come back as
// digit strings whether the reply sent a JSON number or a string: 98 and "98" both give "98".
TEST_P(SuggestionShapes, GiveTheirWordsWithTheCountAsAmount) {
    EXPECT_EQ(ParseSuggestions(GetParam().reply), GetParam().expected);
}

// Trailing {"version":...} objects and envelope wrappers yield no word. Surrogate pairs join into
// one four-byte UTF-8 character, and a lone high surrogate becomes the replacement character.
// Counts that are negative, fractional, non-digit, null or empty drop their entry. A cut-off reply
// keeps every entry completed before the cut. Closers before the list do not stop reading.
INSTANTIATE_TEST_SUITE_P(
    Replies, SuggestionShapes,
    ::testing::Values(
        SuggestionCase{"NewJsonListEndingInAVersion",
                       R"([{"key":"手机壳","qre":"1234"},{"key":"手机壳 华为","qre":98},)"
                       R"({"key":"手机壳女","qre":0},{"version":"Vx1a"}])",
                       {{"手机壳", "1234"}, {"手机壳 华为", "98"}, {"手机壳女", "0"}}},
        SuggestionCase{
            "KeywordAndResultCount",
            R"([{"keyword":"连衣裙","qresult":"5120"},{"keyword":"连衣裙夏","qresult":7}])",
            {{"连衣裙", "5120"}, {"连衣裙夏", "7"}}},
        SuggestionCase{"OldestAmountPairs",
                       R"([{"amount":120,"keyword":"手机壳 华为"},{"version":"1"}])",
                       {{"手机壳 华为", "120"}}},
        SuggestionCase{"InACallbackWithSpacesAndCapitals",
                       "jQuery1720({\"result\":[ { \"KEY\" : \"充电宝\" ,\r\n \"QRE\" : 15 } ]});",
                       {{"充电宝", "15"}}},
        SuggestionCase{"EscapedWords",
                       R"([{"key":"\u624b\u673a\u58f3","qre":3},{"key":"a\"b\\c\/d","qre":4},)"
                       R"({"key":"\ud83d\ude00壳","qre":5},{"key":"\ud83d","qre":6}])",
                       {{"手机壳", "3"},
                        {"a\"b\\c/d", "4"},
                        {"\xF0\x9F\x98\x80壳", "5"},
                        {"\xEF\xBF\xBD", "6"}}},
        SuggestionCase{"LineBreaksInAWordBecomeSpaces",
                       R"([{"key":"手机\n壳\t套","qre":1}])",
                       {{"手机 壳 套", "1"}}},
        SuggestionCase{"CountsThatAreNoRunOfDigitsAreSkipped",
                       R"([{"key":"a","qre":-1},{"key":"b","qre":1.5},{"key":"c","qre":"x"},)"
                       R"({"key":"d","qre":null},{"key":"e","qre":""},{"key":"f","qre":2}])",
                       {{"f", "2"}}},
        SuggestionCase{
            "EntriesWithoutAWordAreSkipped",
            R"([{"qre":5},{"key":"","qre":6},{"key":{"x":"y"},"qre":7},{"key":"g","qre":8}])",
            {{"g", "8"}}},
        SuggestionCase{"CutOffMidEntry", R"([{"key":"a","qre":1},{"key":"b","qre)", {{"a", "1"}}},
        SuggestionCase{"CutOffInsideAString", R"([{"key":"a","qre":1},{"key":"b\)", {{"a", "1"}}},
        SuggestionCase{"Empty", "", {}}, SuggestionCase{"EmptyList", "[]", {}},
        SuggestionCase{"Null", "null", {}},
        SuggestionCase{"AnErrorPage", "<html><body>404 Not Found</body></html>", {}},
        SuggestionCase{"StrayClosers", "]]}}[{\"key\":\"a\",\"qre\":1}}]]", {{"a", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// `expected` lists plain words in reply order, with no amounts.
struct RelatedCase {
    const char* name;
    std::string reply;
    std::vector<std::string> expected;
};

// A failing case names itself.
inline void PrintTo(const RelatedCase& c, std::ostream* os) {
    *os << c.name;
}

class RelatedWordShapes : public ::testing::TestWithParam<RelatedCase> {};

// As the cases show, an entry's word is its "keyword" and falls back to "searchKey" when "keyword"
// is empty or absent. Objects with neither a "searchKey" nor an entry shape give no word. The
// star-separated text is not read by this function.
TEST_P(RelatedWordShapes, GiveTheirWordsInReplyOrder) {
    EXPECT_EQ(ReadRelatedWords(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RelatedWordShapes,
    ::testing::Values(
        RelatedCase{"AListOfEntries",
                    R"([{"keywordType":1,"searchKey":"手机壳 华为","keyword":"华为手机壳"},)"
                    R"({"keywordType":2,"searchKey":"手机膜","keyword":"手机膜"}])",
                    {"华为手机壳", "手机膜"}},
        RelatedCase{"InAnEnvelopeThatRepeatsTheQueryWord",
                    R"({"code":"0","keyword":"手机壳","data":[{"keywordType":1,)"
                    R"("searchKey":"a","keyword":"甲"},{"keywordType":1,"searchKey":"b",)"
                    R"("keyword":"乙"}]})",
                    {"甲", "乙"}},
        RelatedCase{"TheSearchKeyWhereTheWordIsEmpty",
                    R"([{"keywordType":1,"searchKey":"充电宝","keyword":""},{"searchKey":"线"}])",
                    {"充电宝", "线"}},
        RelatedCase{"ObjectsThatAreNoEntriesAreSkipped",
                    R"([{"keyword":"x"},{"amount":3,"keyword":"y"},{"keywordType":1}])",
                    {}},
        RelatedCase{
            "CutOff", R"([{"keywordType":1,"searchKey":"a","keyword":"甲"},{"keywordT)", {"甲"}},
        RelatedCase{"Empty", "", {}}, RelatedCase{"OldStarList", "手机壳*手机膜*", {}},
        RelatedCase{"AnErrorObject", R"({"code":"3","echo":"not found"})", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With 100000 entries, checking the size, the first word and the last word shows nothing was
// truncated or reordered. The closing version object must not count as a word.
TEST(HugeReplies, ManyEntriesAreReadWholeAndInOrder) {
    constexpr int kEntries = 100000;
    std::string reply = "[";
    for (int i = 0; i < kEntries; ++i) {
        reply += "{\"key\":\"w" + std::to_string(i) + "\",\"qre\":" + std::to_string(i) + "},";
    }
    reply += "{\"version\":\"1\"}]";
    const auto words = ParseSuggestions(reply);
    ASSERT_EQ(words.size(), static_cast<std::size_t>(kEntries));
    EXPECT_EQ(words.front(), (SuggestedWord{"w0", "0"}));
    EXPECT_EQ(words.back(), (SuggestedWord{"w99999", "99999"}));
}

// 2,000,000 open brackets, 500,000 nested objects and multi-megabyte unterminated strings must all
// return empty. The test expects this rather than a crash, so both readers must bound their
// nesting and cope with input that never closes.
TEST(HugeReplies, DeepNestingAndEndlessStringsGiveNothing) {
    const std::string deep(2'000'000, '[');
    EXPECT_TRUE(ParseSuggestions(deep).empty());
    EXPECT_TRUE(ReadRelatedWords(deep).empty());
    std::string objects;
    for (int i = 0; i < 500000; ++i) {
        objects += "{\"a\":";
    }
    EXPECT_TRUE(ParseSuggestions(objects).empty());
    const std::string endless = "[{\"key\":\"" + std::string(4'000'000, 'x');
    EXPECT_TRUE(ParseSuggestions(endless).empty());
    EXPECT_TRUE(ReadRelatedWords(std::string(3'000'000, '\\')).empty());
}

// The entry after 1000 open brackets is lost, but the entry read before them survives. Reaching
// the depth limit therefore keeps what was already parsed.
TEST(HugeReplies, EntriesBeforeTheDepthLimitStillCount) {
    const std::string reply =
        R"([{"key":"a","qre":1}, )" + std::string(1000, '[') + R"({"key":"b","qre":2})";
    EXPECT_EQ(ParseSuggestions(reply), (std::vector<SuggestedWord>{{"a", "1"}}));
}

TEST(RelatedWordsRequest, AsksTodaysServiceWithTheWordInItsBody) {
    EXPECT_EQ(RelatedWordsAddress("https://api.example", "a\"b c"),
              "https://api.example/api?functionId=pc_search_relwords&appid=search-pc-java"
              "&client=pc&clientVersion=1.0.0&body=%7B%22keyword%22%3A%22a%5C%22b%20c%22%7D");
}

}  // namespace
}  // namespace velmora::titles
