/*
 * Checks the byte-level text helpers in velmora::web against fixed cases and against plain
 * reference searches defined here. Each parameter table names its rows twice: through a PrintTo
 * overload and through the name generator, so a failing row reports itself by name. The randomized
 * tests draw thousands of texts from fixed seeds, so any mismatch between a helper and its
 * reference repeats on every run. FindText, MiddleText and ReplaceText count one-based byte
 * positions. FindIgnoringAsciiCase counts zero-based offsets and returns npos for no match.
 */
#include "web/text.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velmora::web {
namespace {

// One FindText row. start is a one-based byte position, and expected is the one-based byte
// position of the first match, or -1 when there is none.
struct FindCase {
    const char* name;
    std::string text;
    std::string needle;
    int64_t start;
    bool ignoreCase;
    int64_t expected;
};

// A failing case names itself.
inline void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

// FindText searches from start onward; the expected value is the match position itself, not an
// offset from start.
TEST_P(FindTextTest, GivesOneBasedPositionOrMinusOne) {
    const auto& c = GetParam();
    EXPECT_EQ(FindText(c.text, c.needle, c.start, c.ignoreCase), c.expected);
}

// An empty needle finds position 1 in "abc" but -1 in empty text, so it matches only where a byte
// exists. Each Chinese character here is three UTF-8 bytes, so in ChineseByBytes the third one
// starts after six bytes, at position 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    ::testing::Values(FindCase{"AtStart", "abcabc", "abc", 1, false, 1},
                      FindCase{"FromStart", "abcabc", "abc", 2, false, 4},
                      FindCase{"Absent", "abc", "x", 1, false, -1},
                      FindCase{"StartBelowOneCountsAsOne", "abc", "a", -7, false, 1},
                      FindCase{"StartPastEnd", "abc", "a", 9, false, -1},
                      FindCase{"EmptyNeedleInText", "abc", "", 1, false, 1},
                      FindCase{"EmptyNeedleInEmptyText", "", "", 1, false, -1},
                      FindCase{"CaseMatters", "Abc", "a", 1, false, -1},
                      FindCase{"CaseIgnored", "xAbc", "ab", 1, true, 2},
                      FindCase{"ChineseByBytes", "手机壳", "壳", 1, false, 7},
                      // "\xE6\x89" ends 手 and starts 机's bytes; a match may only start on a
                      // character's first byte.
                      FindCase{"NeverInsideACharacter", "手机", "\x8B\xE6", 1, false, -1},
                      FindCase{"NeedleLongerThanText", "ab", "abc", 1, false, -1}),
    [](const auto& info) { return info.param.name; });

// MiddleText(text, start, length) copies up to length bytes from the one-based start. (2, 3) gives
// bytes 2 to 4, "bcd". A length running past the end stops at the end. A start of 0, a start past
// the end, and a zero or negative length all give empty text.
TEST(MiddleText, TakesBytesFromAOneBasedStart) {
    EXPECT_EQ(MiddleText("abcdef", 2, 3), "bcd");
    EXPECT_EQ(MiddleText("abcdef", 5, 99), "ef");
    EXPECT_EQ(MiddleText("abcdef", 0, 2), "");
    EXPECT_EQ(MiddleText("abcdef", 7, 1), "");
    EXPECT_EQ(MiddleText("abcdef", 2, 0), "");
    EXPECT_EQ(MiddleText("abcdef", 2, -1), "");
}

// One ReplaceText row. start is one-based, and a count of -1 replaces every match, while any other
// count caps the number of replacements.
struct ReplaceCase {
    const char* name;
    std::string text, find, replacement;
    int64_t start, count;
    bool ignoreCase;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceTextTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTextTest, Replaces) {
    const auto& c = GetParam();
    EXPECT_EQ(ReplaceText(c.text, c.find, c.replacement, c.start, c.count, c.ignoreCase),
              c.expected);
}

// In NoOverlap the search resumes after each match, so "aaa" holds only one "aa" and becomes "ba".
// In ReplacementNotSearchedAgain the inserted "aa" is never scanned, so the loop ends with "aab".
// In KeepsTextBeforeStart the first x lies before position 2 and is copied unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTextTest,
    ::testing::Values(ReplaceCase{"All", "a\tb\tc", "\t", "", 1, -1, false, "abc"},
                      ReplaceCase{"KeepsTextBeforeStart", "xaxa", "x", "-", 2, -1, false, "xa-a"},
                      ReplaceCase{"Count", "aaaa", "a", "b", 1, 2, false, "bbaa"},
                      ReplaceCase{"NoOverlap", "aaa", "aa", "b", 1, -1, false, "ba"},
                      ReplaceCase{"ReplacementNotSearchedAgain", "ab", "a", "aa", 1, -1, false,
                                  "aab"},
                      ReplaceCase{"IgnoringCase", "TaBt", "tab", "", 1, -1, true, "t"},
                      ReplaceCase{"EmptyFindChangesNothing", "abc", "", "x", 1, -1, false, "abc"},
                      ReplaceCase{"Placeholder", "a#引号b", "#引号", "\"", 1, -1, false, "a\"b"}),
    [](const auto& info) { return info.param.name; });

// Doubled and leading delimiters give empty pieces, but a trailing one adds no empty last piece.
// Empty text gives no pieces at all, and a lone delimiter gives one empty piece.
TEST(SplitText, FollowsTheDelimiterRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitText("a*b*c", "*"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitText("a**b", "*"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitText("a*b*", "*"), (V{"a", "b"}));
    EXPECT_EQ(SplitText("*a", "*"), (V{"", "a"}));
    EXPECT_EQ(SplitText("", "*"), V{});
    EXPECT_EQ(SplitText("*", "*"), (V{""}));
    EXPECT_EQ(SplitText("手机*壳", "*"), (V{"手机", "壳"}));
}

struct NumberCase {
    const char* name;
    std::string text;
    double expected;
};

// A failing case names itself.
inline void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

// ReadNumber skips leading blanks and reads only the number at the front, ignoring what follows.
// Text with no digits, empty text and a bare sign all read as 0.
TEST_P(ReadNumberTest, ReadsTheLeadingNumber) {
    EXPECT_DOUBLE_EQ(ReadNumber(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    ::testing::Values(NumberCase{"Whole", "12", 12}, NumberCase{"TrailingText", "12页", 12},
                      NumberCase{"Negative", "-3", -3}, NumberCase{"Fraction", "2.5x", 2.5},
                      NumberCase{"NoNumber", "abc", 0}, NumberCase{"Empty", "", 0},
                      NumberCase{"SignOnly", "-", 0}, NumberCase{"LeadingBlank", " 7", 7}),
    [](const auto& info) { return info.param.name; });

// ReadWholeNumber truncates first and then clamps to int32. So 99999999999, far above 2147483647,
// reads as the int32 maximum, and its negative reads as the minimum.
TEST(ReadWholeNumber, TruncatesTowardZeroAndClamps) {
    EXPECT_EQ(ReadWholeNumber("2.9"), 2);
    EXPECT_EQ(ReadWholeNumber("-2.9"), -2);
    EXPECT_EQ(ReadWholeNumber("99999999999"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ReadWholeNumber("-99999999999"), std::numeric_limits<int32_t>::min());
}

// The output never has an exponent and keeps 13 significant digits. 1234567890123456 has 16
// digits; it rounds at the 13th to 1234567890123, and three zeros restore its size. 1/3 gives
// thirteen threes.
TEST(NumberToText, PlainDecimalWithThirteenSignificantDigits) {
    EXPECT_EQ(NumberToText(125), "125");
    EXPECT_EQ(NumberToText(-4), "-4");
    EXPECT_EQ(NumberToText(0), "0");
    EXPECT_EQ(NumberToText(2.5), "2.5");
    EXPECT_EQ(NumberToText(0.001), "0.001");
    EXPECT_EQ(NumberToText(1e15), "1000000000000000");
    EXPECT_EQ(NumberToText(1.0 / 3.0), "0.3333333333333");
    EXPECT_EQ(NumberToText(1234567890123456.0), "1234567890123000");
    EXPECT_EQ(NumberToText(-2147483648.0), "-2147483648");
}

struct WholeNumberCase {
    const char* name;
    double value;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const WholeNumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberToTextBoundaryTest : public ::testing::TestWithParam<WholeNumberCase> {};

// Whole numbers in the 32-bit range take a shorter way than the rest: both
// sides of each edge must read the same as ever.
TEST_P(NumberToTextBoundaryTest, WritesTheSameDigitsOnBothSidesOfTheWholeNumberRange) {
    EXPECT_EQ(NumberToText(GetParam().value), GetParam().expected);
}

// 9999999999999.5 has thirteen nines before the point, so rounding to 13 significant digits
// carries into a fourteenth digit, 10000000000000. NaN and infinity both write as "0", and
// negative zero writes without its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberToTextBoundaryTest,
    ::testing::Values(WholeNumberCase{"Zero", 0.0, "0"}, WholeNumberCase{"NegativeZero", -0.0, "0"},
                      WholeNumberCase{"One", 1.0, "1"}, WholeNumberCase{"MinusOne", -1.0, "-1"},
                      WholeNumberCase{"Half", 0.5, "0.5"},
                      WholeNumberCase{"MinusHalf", -0.5, "-0.5"},
                      WholeNumberCase{"Int32Max", 2147483647.0, "2147483647"},
                      WholeNumberCase{"JustAboveInt32", 2147483648.0, "2147483648"},
                      WholeNumberCase{"Int32Min", -2147483648.0, "-2147483648"},
                      WholeNumberCase{"JustBelowInt32", -2147483649.0, "-2147483649"},
                      WholeNumberCase{"FractionNearInt32Max", 2147483646.5, "2147483646.5"},
                      WholeNumberCase{"Trillion", 1e12, "1000000000000"},
                      WholeNumberCase{"MinusTrillion", -1e12, "-1000000000000"},
                      WholeNumberCase{"RoundsUpToFourteenDigits", 9999999999999.5,
                                      "10000000000000"},
                      WholeNumberCase{"TenMillionth", 1e-7, "0.0000001"},
                      WholeNumberCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "0"},
                      WholeNumberCase{"Infinity", std::numeric_limits<double>::infinity(), "0"}),
    [](const auto& info) { return info.param.name; });

// One FindIgnoringAsciiCase row. from and expected are zero-based byte offsets, and kNone means no
// match.
struct CaselessCase {
    const char* name;
    std::string text;
    std::string needle;
    std::size_t from;
    std::size_t expected;
};

// A failing case names itself.
inline void PrintTo(const CaselessCase& c, std::ostream* os) {
    *os << c.name;
}

class FindIgnoringAsciiCaseTest : public ::testing::TestWithParam<CaselessCase> {};

TEST_P(FindIgnoringAsciiCaseTest, FindsTheLeftmostMatch) {
    const auto& c = GetParam();
    EXPECT_EQ(FindIgnoringAsciiCase(c.text, c.needle, c.from), c.expected);
}

constexpr std::size_t kNone = std::string::npos;
// kBlock is 20 bytes long, which fixes the offsets in the rows below.
const std::string kBlock = "<div class=\"p-name\">";
// Long enough for whole sixteen-byte blocks before and after the match.
const std::string kFiller(40, 'x');

// kFiller is 40 bytes and kBlock 20, so BlockAtTheVeryEnd starts at 80. The near-miss rows put a
// 20-byte decoy at 40, which places the real block at 100. Each decoy agrees with kBlock in its
// first and last bytes, and the second decoy also in the middle, so checking those bytes alone
// cannot confirm a match. An empty needle matches at from for any from up to the text's length,
// but not beyond it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindIgnoringAsciiCaseTest,
    ::testing::Values(
        CaselessCase{"Empty", "", "a", 0, kNone},
        CaselessCase{"EmptyNeedleAtFrom", "abc", "", 2, 2},
        CaselessCase{"EmptyNeedleAtEnd", "abc", "", 3, 3},
        CaselessCase{"EmptyNeedlePastEnd", "abc", "", 4, kNone},
        CaselessCase{"FromPastEnd", "abc", "a", 9, kNone},
        CaselessCase{"NeedleLongerThanText", "ab", "abc", 0, kNone},
        CaselessCase{"WholeText", "ABC", "abc", 0, 0},
        CaselessCase{"UpperNeedle", "xabc", "ABC", 0, 1},
        CaselessCase{"FromSkipsEarlierMatch", "abcABC", "abc", 1, 3},
        CaselessCase{"OverlappingCandidates", "aaab", "aab", 0, 1},
        CaselessCase{"PunctuationIsExact", "@[`{", "`{", 0, 2},
        // "@" | 0x20 is "`": folding must not make them equal.
        CaselessCase{"NoFoldingOutsideLetters", "@", "`", 0, kNone},
        CaselessCase{"NonAsciiBytesExact", "\xC3\xA9\xC3\x89", "\xC3\x89", 0, 2},
        CaselessCase{"NonAsciiNotFolded", "\xC3\xA9", "\xC3\x89", 0, kNone},
        CaselessCase{"MayStartMidCharacter", "\xE6\x89\x8B", "\x89\x8B", 0, 1},
        CaselessCase{"BlockInLongText", kFiller + "<DIV CLASS=\"P-NAME\">" + kFiller, kBlock, 0,
                     40},
        CaselessCase{"BlockAtTheVeryEnd", kFiller + kFiller + kBlock, kBlock, 0, 80},
        CaselessCase{"BlockCutAtTheEnd", kFiller + kFiller + kBlock.substr(0, 19), kBlock, 0,
                     kNone},
        CaselessCase{"FirstAndLastFitButNotTheMiddle",
                     kFiller + "<div class=\"p-nome\">" + kFiller + kBlock, kBlock, 0, 100},
        CaselessCase{"FirstMiddleAndLastFitButNotTheRest",
                     kFiller + "<dig class=\"p-name\">" + kFiller + kBlock, kBlock, 0, 100},
        CaselessCase{"FromInsideTheLongText", kBlock + kFiller + kBlock + kFiller, kBlock, 1, 60}),
    [](const auto& info) { return info.param.name; });

// The plain definition: every start in turn, every byte compared.
std::size_t FindIgnoringAsciiCaseSlowly(const std::string& text, const std::string& needle,
                                        std::size_t from) {
    // Only A to Z are lowered. Punctuation and bytes of 0x80 and above compare exactly, as the
    // table rows require.
    const auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // The bound at + needle.size() <= text.size() also returns kNone when from lies past the end.
    // An empty needle matches at from whenever from is at most the text size.
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && fold(text[at + i]) == fold(needle[i])) {
            ++i;
        }
        if (i == needle.size()) {
            return at;
        }
    }
    return kNone;
}

TEST(FindIgnoringAsciiCase, AgreesWithTheByteByByteSearchOnGeneratedTexts) {
    // Few distinct bytes, so candidates and near misses are everywhere.
    const std::string alphabet = "aAbB<>\"-@`\xC3\xA9";
    // A fixed seed generates the same 4000 cases on every run, so a failure reproduces.
    std::mt19937 random(20240611);
    const auto pick = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            s.push_back(alphabet[random() % alphabet.size()]);
        }
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        // Texts are 0 to 119 bytes long, and needles are first 1 to 4 random bytes.
        const std::string text = pick(random() % 120);
        std::string needle = pick(1 + random() % 4);
        // Every other round the needle is a piece of the text, up to 24 bytes
        // long, with its letters' case flipped here and there.
        if (round % 2 == 1 && !text.empty()) {
            const std::size_t start = random() % text.size();
            // substr stops at the text's end, so a needle cut near the end is shorter than the
            // length drawn.
            needle = text.substr(start, 1 + random() % 24);
            for (char& c : needle) {
                // c | 0x20 equals 'a' or 'b' only for those letters in either case, and XOR 0x20
                // then swaps their case. Every other byte in the alphabet is left as it is.
                if (((c | 0x20) == 'a' || (c | 0x20) == 'b') && random() % 2 == 0) {
                    c = static_cast<char>(c ^ 0x20);
                }
            }
        }
        // from runs from 0 through the text size inclusive, so a search from the very end is tried
        // as well.
        const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
        // ASSERT stops at the first disagreement and prints the inputs that produced it.
        ASSERT_EQ(FindIgnoringAsciiCase(text, needle, from),
                  FindIgnoringAsciiCaseSlowly(text, needle, from))
            << "text " << text << " needle " << needle << " from " << from;
    }
}

// FindText by its definition: every start in turn, skipping those inside a
// character.
int64_t FindTextSlowly(const std::string& text, const std::string& needle, int64_t start,
                       bool ignoreCase) {
    // Letters are folded only when ignoreCase is set, matching FindText's flag.
    const auto fold = [&](char c) {
        return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // A start below 1 counts as 1, which becomes zero-based offset 0; for example, -7 becomes 0
    // and 3 becomes 2.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, so no match may start on it.
        // Offset 0 is always tried.
        if (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            continue;
        }
        std::size_t i = 0;
        while (i < needle.size() && fold(text[at + i]) == fold(needle[i])) {
            ++i;
        }
        if (i == needle.size()) {
            // Adding 1 turns the zero-based offset back into FindText's one-based position.
            return static_cast<int64_t>(at) + 1;
        }
    }
    return -1;
}

TEST(FindText, AgreesWithTheStartByStartSearchOnGeneratedTexts) {
    // Letters in both cases and Chinese characters whose bytes repeat, so
    // that needles cut from the middle of a character find false starts.
    const std::vector<std::string> pieces = {"a", "A", "b", "\t", "手", "机", "壳", "<em>"};
    std::mt19937 random(4242);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Each text is built from 0 to 29 pieces.
        for (std::size_t i = random() % 30; i > 0; --i) {
            text += pieces[random() % pieces.size()];
        }
        // An empty text is skipped because random() % text.size() would divide by zero.
        if (text.empty()) {
            continue;
        }
        const std::size_t cut = random() % text.size();
        // cut can fall on any byte, so needles often begin or end inside a character.
        const std::string needle = text.substr(cut, 1 + random() % 6);
        // start runs from 0 to size + 1, covering both a start below one and a start past the end.
        const auto start = static_cast<int64_t>(random() % (text.size() + 2));
        const bool ignoreCase = random() % 2 == 0;
        ASSERT_EQ(FindText(text, needle, start, ignoreCase),
                  FindTextSlowly(text, needle, start, ignoreCase))
            << "text " << text << " needle " << needle << " start " << start;
    }
}

}  // namespace
}  // namespace velmora::web
