/*
 * Tests RegexObject, which runs a pattern over a subject on each Execute and keeps the matches,
 * their groups and the pattern for later reads, and StripTags, which removes tags that close on
 * the same line. Match and group numbers start at 1, and any number out of range, like any read
 * before a successful Execute, gives empty text. Execute's flags after the subject are, in the
 * order the calls pass them, case sensitivity, multiline anchors, global matching and a quote
 * placeholder. The tests check each flag, require a reused object to answer like a fresh one, and
 * hold StripTags and a literal-prefix prescan to what plain pattern matching gives.
 */
#include "web/regex_object.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::web {
namespace {

// The lazy [\s\S] runs cross line breaks: group 1 is the href of the first anchor after a p-name
// div, and group 2 is that anchor's text up to the nearest </a>.
const std::string kProductPattern =
    R"re(<div class="p-name">[\s\S]*?<a[\s\S]*?href="([\s\S]*?)"[\s\S]*?>([\s\S]*?)</a>)re";
// Reads amount and keyword pairs from a suggestion reply; the keyword runs lazily up to the next
// double quote.
const std::string kSuggestionPattern = R"#("amount":(\d+),"keyword":"(.*?)")#";

// A fresh object reports no matches, no groups and an empty pattern, and Replace on it gives empty
// text.
TEST(RegexObject, BeforeAnyExecuteEverythingIsEmpty) {
    RegexObject re;
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.SubMatchCount(), 0);
    EXPECT_EQ(re.MatchText(1), "");
    EXPECT_EQ(re.SubMatchText(1, 1), "");
    EXPECT_EQ(re.GetPattern(), "");
    EXPECT_EQ(re.Replace(""), "");
}

// An empty subject is no failure: Execute returns true and finds nothing.
TEST(RegexObject, EmptySubjectGivesTrueWithNoMatch) {
    RegexObject re;
    EXPECT_TRUE(re.Execute(kProductPattern, ""));
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.SubMatchText(1, 1), "");
}

// A pattern the engine refuses makes Execute return false and clears the earlier results, so the
// reads give nothing rather than the old b match; the next valid Execute works as usual and finds
// b twice in abcb.
TEST(RegexObject, RejectedPatternFailsSilentlyAndTheObjectStaysUsable) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("(b)", "abc"));
    EXPECT_FALSE(re.Execute("(", "abc"));
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.SubMatchCount(), 0);
    EXPECT_EQ(re.MatchText(1), "");
    EXPECT_EQ(re.SubMatchText(1, 1), "");
    EXPECT_EQ(re.Replace(""), "");
    EXPECT_TRUE(re.Execute("(b)", "abcb"));
    EXPECT_EQ(re.MatchCount(), 2);
}

// Case is ignored by default, so the capitalised block matches the lower-case pattern, and CRLF
// and Chinese text pass through the [\s\S] runs unchanged.
TEST(RegexObject, ReadsProductBlocksInAnyLetterCase) {
    const std::string page =
        "<DIV CLASS=\"P-NAME\">\r\n<A target=\"_blank\" HREF=\"//item.jd.com/100.html\">\r\n"
        "<em>红色</em> 手机壳</A></div>\n"
        "<div class=\"p-name\"><a href=\"//item.jd.com/200.html\" title=\"x\">第二</a>";
    RegexObject re;
    ASSERT_TRUE(re.Execute(kProductPattern, page));
    ASSERT_EQ(re.MatchCount(), 2);
    EXPECT_EQ(re.SubMatchCount(), 2);
    EXPECT_EQ(re.SubMatchText(1, 1), "//item.jd.com/100.html");
    // Group 2 keeps the CRLF and the inner em markup, because the lazy run after the anchor's >
    // takes everything up to the first </A>.
    EXPECT_EQ(re.SubMatchText(1, 2), "\r\n<em>红色</em> 手机壳");
    EXPECT_EQ(re.SubMatchText(2, 1), "//item.jd.com/200.html");
    EXPECT_EQ(re.SubMatchText(2, 2), "第二");
    // Out-of-range numbers give the empty text.
    EXPECT_EQ(re.SubMatchText(3, 1), "");
    EXPECT_EQ(re.SubMatchText(1, 3), "");
    // Match number 0 is out of range too rather than meaning the whole first match, since
    // numbering starts at 1.
    EXPECT_EQ(re.SubMatchText(0, 1), "");
    EXPECT_EQ(re.MatchText(0), "");
}

// Each search resumes where the last match ended, so <(.*?)> over <a><b>c<d> gives three matches,
// the third's group being d.
TEST(RegexObject, LazyMatchesNeverOverlapAndResumeAfterThePrevious) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("<(.*?)>", "<a><b>c<d>"));
    ASSERT_EQ(re.MatchCount(), 3);
    EXPECT_EQ(re.MatchText(1), "<a>");
    EXPECT_EQ(re.SubMatchText(3, 1), "d");
}

// With global off the search stops after the first match and Replace rewrites only that one: abcb
// becomes aXcb, keeping the second b.
TEST(RegexObject, GlobalOffKeepsOnlyTheFirstMatch) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("b", "abcb", false, true, false));
    EXPECT_EQ(re.MatchCount(), 1);
    EXPECT_EQ(re.Replace("X"), "aXcb");
}

// With caseSensitive true only the lower-case abc matches; the default ignores case and finds
// both.
TEST(RegexObject, CaseSensitiveFlag) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("abc", "ABC abc", true));
    EXPECT_EQ(re.MatchCount(), 1);
    ASSERT_TRUE(re.Execute("abc", "ABC abc"));
    EXPECT_EQ(re.MatchCount(), 2);
}

// The dot never crosses a line feed, so a.b skips a\nb and matches a-b. Multiline is on by default
// and lets ^ match after each line feed, giving two matches in x\nx; with it off ^ matches only at
// the start.
TEST(RegexObject, DotStopsAtLineFeedAndMultilineMovesAnchors) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("a.b", "a\nb a-b"));
    EXPECT_EQ(re.MatchCount(), 1);
    ASSERT_TRUE(re.Execute("^x", "x\nx"));
    EXPECT_EQ(re.MatchCount(), 2);
    ASSERT_TRUE(re.Execute("^x", "x\nx", false, false));
    EXPECT_EQ(re.MatchCount(), 1);
}

// The first alternative that matches wins, not the longest: (a|ab) over ab gives a.
TEST(RegexObject, AlternationTriesLeftToRight) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("(a|ab)", "ab"));
    EXPECT_EQ(re.MatchText(1), "a");
}

// A group in the branch that did not match reads as empty text, while SubMatchCount still counts
// every group in the pattern.
TEST(RegexObject, GroupThatTookNoPartIsEmpty) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("(x)|(y)", "y"));
    EXPECT_EQ(re.SubMatchCount(), 2);
    EXPECT_EQ(re.SubMatchText(1, 1), "");
    EXPECT_EQ(re.SubMatchText(1, 2), "y");
}

// With the last flag on, each #引号 in the pattern becomes a double quote before compiling, and
// GetPattern returns the rewritten pattern; the matches then equal those of the pattern written
// with quotes. With the flag off the placeholder stays literal text and does not match a lone
// quote.
TEST(RegexObject, QuotePlaceholderMatchesLikeRealQuotes) {
    const std::string reply =
        R"([{"amount":120,"keyword":"手机壳"},{"amount":7,"keyword":"手机"}])";
    RegexObject withQuotes;
    ASSERT_TRUE(withQuotes.Execute(kSuggestionPattern, reply, false, false, true, false));
    RegexObject withPlaceholder;
    ASSERT_TRUE(withPlaceholder.Execute("#引号amount#引号:(\\d+),#引号keyword#引号:#引号(.*?)#引号",
                                        reply, false, false, true, true));
    EXPECT_EQ(withPlaceholder.GetPattern(), kSuggestionPattern);
    ASSERT_EQ(withPlaceholder.MatchCount(), 2);
    ASSERT_EQ(withQuotes.MatchCount(), 2);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(withPlaceholder.SubMatchText(i, 1), withQuotes.SubMatchText(i, 1));
        EXPECT_EQ(withPlaceholder.SubMatchText(i, 2), withQuotes.SubMatchText(i, 2));
    }
    EXPECT_EQ(withPlaceholder.SubMatchText(2, 2), "手机");
    // Without the flag the placeholder is literal text.
    RegexObject literal;
    ASSERT_TRUE(literal.Execute("#引号", "\"", false, true, true, false));
    EXPECT_EQ(literal.MatchCount(), 0);
}

// A byte that is not UTF-8 turns into U+FFFD, bytes EF BF BD, in the results instead of ending the
// match, so the title still reads around it.
TEST(RegexObject, CrossesInvalidBytesInsteadOfStoppingThere) {
    const std::string page = "<div class=\"p-name\"><a href=\"L\">ti\xFFtle</a>";
    RegexObject re;
    ASSERT_TRUE(re.Execute(kProductPattern, page));
    ASSERT_EQ(re.MatchCount(), 1);
    EXPECT_EQ(re.SubMatchText(1, 2), "ti\xEF\xBF\xBDtle");
}

// The copy keeps its own results: a later Execute on the source that finds nothing leaves the copy
// with its one match and its Replace result ac.
TEST(RegexObject, CopiesKeepTheirOwnResults) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("b", "abc"));
    const RegexObject copy = re;
    ASSERT_TRUE(re.Execute("z", "abc"));
    EXPECT_EQ(copy.MatchCount(), 1);
    EXPECT_EQ(copy.Replace(""), "ac");
}

// A walk keeps one object for page after page, so whatever it keeps from
// one Execute must never colour the next: each call answers as a fresh
// object would.
TEST(RegexObject, OneObjectAnswersEveryCallAsAFreshObjectWould) {
    // The arguments of one Execute; global matching stays on for the whole walk.
    struct Call {
        std::string pattern;
        std::string subject;
        bool caseSensitive;
        bool multiline;
        bool quotePlaceholder;
    };
    // Neighbouring calls differ in one flag or in the subject, so anything carried over from the
    // previous call would show up as a difference from the fresh object.
    const std::vector<Call> calls = {
        {"(b)", "aBcb", false, true, false},
        {"(b)", "aBcb", true, true, false},   // the same pattern, case now counts
        {"(b)", "xbyB", false, true, false},  // back again, another page
        {"^(x)$", "x\nx", false, true, false},
        {"^(x)$", "x\nx", false, false, false},  // the same text, one line now
        {"(#引号a)", "\"a\"A", false, true, true},
        {"(#引号a)", "#引号a", false, true, false},  // the placeholder taken literally
        {"(", "abc", false, true, false},            // rejected
        {"(b)", "abc", false, true, false},
    };
    // One object is kept for the whole walk, while a fresh one is built for each call as the
    // reference.
    RegexObject kept;
    for (const Call& call : calls) {
        SCOPED_TRACE(call.pattern + " on " + call.subject);
        RegexObject fresh;
        const bool freshOk = fresh.Execute(call.pattern, call.subject, call.caseSensitive,
                                           call.multiline, true, call.quotePlaceholder);
        EXPECT_EQ(kept.Execute(call.pattern, call.subject, call.caseSensitive, call.multiline, true,
                               call.quotePlaceholder),
                  freshOk);
        // ASSERT rather than EXPECT, since the loop below reads groups by the fresh object's match
        // count.
        ASSERT_EQ(kept.MatchCount(), fresh.MatchCount());
        EXPECT_EQ(kept.SubMatchCount(), fresh.SubMatchCount());
        for (int i = 1; i <= fresh.MatchCount(); ++i) {
            EXPECT_EQ(kept.SubMatchText(i, 1), fresh.SubMatchText(i, 1)) << i;
        }
    }
}

// Each block is 132 bytes (a 20-byte div, a 12-byte anchor and 100 y's), so the page is 264,000
// bytes with no </a> anywhere. Execute must come back with zero matches; the test does not time
// it, so a slow engine shows as a stalled test run.
TEST(RegexObject, UnterminatedBlocksStayLinear) {
    // Many name blocks and no closing anchor: a backtracking engine explodes here.
    std::string page;
    for (int i = 0; i < 2000; ++i) {
        page += "<div class=\"p-name\"><a href=\"x\">";
        page += std::string(100, 'y');
    }
    RegexObject re;
    ASSERT_TRUE(re.Execute(kProductPattern, page));
    EXPECT_EQ(re.MatchCount(), 0);
}

// One StripTags row: its name, the input text and the text expected.
struct StripCase {
    const char* name;
    std::string text;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.name;
}

class StripTagsTest : public ::testing::TestWithParam<StripCase> {};

// Only tags that close on the same line are removed; a < with no > before the next line feed stays
// as it stands.
TEST_P(StripTagsTest, RemovesTagsOnOneLine) {
    EXPECT_EQ(StripTags(GetParam().text), GetParam().expected);
}

// Entities are not decoded, and carriage returns are ordinary characters outside a tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTagsTest,
    ::testing::Values(StripCase{"Simple", "a<b>c</b>d", "acd"},
                      StripCase{"UnclosedStays", "a<b", "a<b"},
                      StripCase{"TagAcrossLineFeedStays", "x<br\n/>y", "x<br\n/>y"},
                      StripCase{"NestedMarkup", "<em>红</em><font class=\"s\">色</font>", "红色"},
                      StripCase{"EntitiesStay", "a&amp;b<i>c</i>", "a&amp;bc"},
                      StripCase{"CarriageReturnKept", "a\r\n<b>b</b>", "a\r\nb"},
                      StripCase{"NoMarkup", "plain", "plain"}, StripCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

// What the tag pattern itself removes, run by the pattern object (which makes
// the text valid UTF-8 first): the hand-written scan must give exactly this.
std::string StripTagsByPattern(std::string_view text) {
    // <.*?> already matches any closing tag at the same position, so with the first alternative
    // tried first, </.*?> never decides a result.
    RegexObject tags;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(tags.Execute("<.*?>|</.*?>", text));
    return tags.Replace("");
}

class StripTagsLikeThePatternTest : public ::testing::TestWithParam<StripCase> {};

// Each row is checked twice: the pattern confirms the expected text really is what the tag pattern
// gives, and StripTags must give the same.
TEST_P(StripTagsLikeThePatternTest, GivesWhatThePatternGives) {
    const auto& c = GetParam();
    EXPECT_EQ(StripTagsByPattern(c.text), c.expected);
    EXPECT_EQ(StripTags(c.text), c.expected);
}

// A tag runs from the first < that can reach a > on the same line to the nearest such >, so x<<a>y
// loses both openings and a<b>c>d keeps c>d, while <<<\n<a> keeps the three openings and the line
// feed. Bytes that are not UTF-8 inside a tag go with it; outside, each one becomes U+FFFD, as
// \xFF<i>\xE6 shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTagsLikeThePatternTest,
    ::testing::Values(StripCase{"NestedOpenings", "x<<a>y", "xy"},
                      StripCase{"OpeningThenLineFeedThenTag", "a<\n<b>c", "a<\nc"},
                      StripCase{"ClosingAlone", "a>b", "a>b"}, StripCase{"EmptyTag", "a<>b", "ab"},
                      StripCase{"ClosingTagForm", "a</b>c", "ac"},
                      StripCase{"ClosingBeforeOpening", "a>b<c", "a>b<c"},
                      StripCase{"EndsAtNearestClosing", "a<b>c>d", "ac>d"},
                      StripCase{"ManyOpeningsOneClosing", "<<<<a>", ""},
                      StripCase{"OpeningsThenLineFeedThenTag", "<<<\n<a>", "<<<\n"},
                      StripCase{"OpeningsOnEveryLine", "<\n<\n<x>\n<", "<\n<\n\n<"},
                      StripCase{"ChineseInsideTag", "手<font 机=\"壳\">机</font>壳", "手机壳"},
                      StripCase{"CarriageReturnInsideTag", "a<b\r>c", "ac"},
                      StripCase{"NulInsideTag", std::string("a<\0>b", 5), "ab"},
                      StripCase{"BrokenByteInsideTag", "a<\xFF>b", "ab"},
                      StripCase{"BrokenByteOutsideTag", "\xFF<i>\xE6", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      StripCase{"CutCharacterBeforeClosing", "<\xE6\x89>x", "x"},
                      StripCase{"BrokenByteNoMarkup", "a\xC0", "a\xEF\xBF\xBD"},
                      StripCase{"LineFeedRightAfterOpening", "<\n>", "<\n>"},
                      StripCase{"OnlyOpening", "<", "<"}),
    [](const auto& info) { return info.param.name; });

TEST(StripTags, AgreesWithThePatternOnGeneratedTexts) {
    // Pieces that make and break tags, with a Chinese character and bytes
    // that are not UTF-8 (a stray byte and a cut-off lead byte).
    const std::vector<std::string> pieces = {"<", ">", "/", "\n", "a", "手", "\xFF", "\xE6", "\r"};
    // A fixed seed makes every run draw the same 20000 texts, so a failure repeats, and the
    // failing text is printed with it.
    std::mt19937 random(7321);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // random() % 24 gives 0 to 23 pieces, so the empty text is among the inputs.
        const std::size_t length = random() % 24;
        for (std::size_t i = 0; i < length; ++i) {
            text += pieces[random() % pieces.size()];
        }
        ASSERT_EQ(StripTags(text), StripTagsByPattern(text)) << "text: " << text;
    }
}

// Replace with empty text under the tag pattern gives the StripTags answers, including leaving a
// tag broken by a line feed.
TEST(StripTags, ReplaceWithEmptyTextDoesTheSame) {
    RegexObject re;
    ASSERT_TRUE(re.Execute("<.*?>|</.*?>", "a<b>c</b>d"));
    EXPECT_EQ(re.Replace(""), "acd");
    ASSERT_TRUE(re.Execute("<.*?>|</.*?>", "x<br\n/>y"));
    EXPECT_EQ(re.Replace(""), "x<br\n/>y");
}

}  // namespace
}  // namespace velmora::web

namespace velmora::web {
namespace {

// One prescan row: a name, the pattern, the subject, and whether case counts.
struct PrescanCase {
    const char* name;
    std::string pattern;
    std::string subject;
    bool caseSensitive;
};

// A failing case names itself.
inline void PrintTo(const PrescanCase& c, std::ostream* os) {
    *os << c.name;
}

class LiteralPrefixPrescanTest : public ::testing::TestWithParam<PrescanCase> {};

// Wrapping the pattern in a group hides its literal start, so the engine's own
// search runs: both must give the same matches and groups.
TEST_P(LiteralPrefixPrescanTest, FindsExactlyWhatThePlainSearchFinds) {
    const auto& c = GetParam();
    RegexObject fast;
    RegexObject plain;
    ASSERT_TRUE(fast.Execute(c.pattern, c.subject, c.caseSensitive));
    // (?:...) puts a group at the pattern's start and hides its literal prefix. Because it
    // captures nothing, group numbers match the fast object's.
    ASSERT_TRUE(plain.Execute("(?:" + c.pattern + ")", c.subject, c.caseSensitive));
    ASSERT_EQ(fast.MatchCount(), plain.MatchCount());
    for (int i = 1; i <= fast.MatchCount(); ++i) {
        EXPECT_EQ(fast.MatchText(i), plain.MatchText(i));
        // The fast object's SubMatchCount serves both sides, since the wrapper adds no capturing
        // group.
        for (int j = 1; j <= fast.SubMatchCount(); ++j) {
            EXPECT_EQ(fast.SubMatchText(i, j), plain.SubMatchText(i, j));
        }
    }
}

// Pages pieced together at random, long enough for the prefix scan's
// sixteen-byte steps, with name blocks in both cases, blocks cut short and
// lone characters of the prefix: the scan must find what the engine finds.
TEST(LiteralPrefixPrescan, FindsWhatThePlainSearchFindsOnGeneratedPages) {
    const std::vector<std::string> pieces = {"<div class=\"p-name\">",
                                             "<DIV Class=\"P-Name\">",
                                             "<div class=\"p-nam",
                                             "<div class=\"p-img\">",
                                             "<a href=\"L\">",
                                             "</a>",
                                             "手机",
                                             "<",
                                             ">",
                                             "\n",
                                             "xxxxxxxxxxxxx"};
    // A fixed seed repeats the same 400 pages, and both objects are reused across rounds, so reuse
    // is covered as well.
    std::mt19937 random(5417);
    RegexObject fast;
    RegexObject plain;
    for (int round = 0; round < 400; ++round) {
        std::string page;
        // random() % 40 gives 0 to 39 pieces a page, the empty page included.
        const std::size_t count = random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            page += pieces[random() % pieces.size()];
        }
        ASSERT_TRUE(fast.Execute(kProductPattern, page));
        ASSERT_TRUE(plain.Execute("(?:" + kProductPattern + ")", page));
        ASSERT_EQ(fast.MatchCount(), plain.MatchCount()) << page;
        for (int i = 1; i <= fast.MatchCount(); ++i) {
            ASSERT_EQ(fast.SubMatchText(i, 1), plain.SubMatchText(i, 1)) << page;
            ASSERT_EQ(fast.SubMatchText(i, 2), plain.SubMatchText(i, 2)) << page;
        }
    }
}

// The first rows give the prescan a candidate that fails before one that matches, and pages where
// case matters. In QuantifiedLastLiteral the e is quantified, so abcdx matches with no e. The
// Kelvin sign (U+212A) folds to k and the long s (U+017F) to s, so the prescan is checked where a
// multi-byte character stands for a letter of the prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralPrefixPrescanTest,
    ::testing::Values(
        PrescanCase{"FirstCandidateFailsLaterOneMatches", "abcd(\\d)", "abcdx ABCD1 abcd2", false},
        PrescanCase{"CaseSensitiveCandidates", "abcd(\\d)", "ABCD1 abcd2", true},
        PrescanCase{"QuantifiedLastLiteral", "abcde*(x)", "abcdx abcdeeex", false},
        PrescanCase{"KelvinSignFoldsToK", "kelvin(\\d)",
                    "\xE2\x84\xAA"
                    "ELVIN1 kelvin2",
                    false},
        PrescanCase{"LongSFoldsToS", "slong(\\d)",
                    "\xC5\xBF"
                    "LONG1 slong2",
                    false},
        PrescanCase{"ProductBlocks", std::string(kProductPattern),
                    "<div class=\"p-name\">no anchor here</div><DIV CLASS=\"P-NAME\"><a "
                    "href=\"L1\">T1</a><div class=\"p-name\"><a href=\"L2\">T2</a>",
                    false},
        PrescanCase{
            "ProductBlockWithoutClosingAnchor", std::string(kProductPattern),
            "<div class=\"p-name\"><a href=\"L1\">T1 <div class=\"p-name\"><a href=\"L2\">T2",
            false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::web
