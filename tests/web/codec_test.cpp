#include "web/codec.h"

#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::web {
namespace {

struct EncodeCase {
    const char* name;
    std::string text;
    bool keepSafe;
    bool utf8;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class UrlEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(UrlEncodeTest, EncodesByteForByte) {
    const auto& c = GetParam();
    EXPECT_EQ(UrlEncode(c.text, c.keepSafe, c.utf8), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncodeTest,
    ::testing::Values(EncodeCase{"Chinese", "手机", true, true, "%E6%89%8B%E6%9C%BA"},
                      EncodeCase{"SafeAndUnsafe", "a-b.c_d e/f", true, true, "a-b.c%5Fd%20e%2Ff"},
                      EncodeCase{"AmpersandTildeStar", "&~*+", true, true, "%26%7E%2A%2B"},
                      EncodeCase{"KeepSafeOff", "abc", false, false, "%61%62%63"},
                      EncodeCase{"LeadingZero", "\n", true, true, "%0A"},
                      EncodeCase{"EmptyBothOn", "", true, true, ""},
                      EncodeCase{"EmptyBothOff", "", false, false, ""}),
    [](const auto& info) { return info.param.name; });

TEST(Utf8, ValidityFollowsTheStandard) {
    EXPECT_TRUE(IsValidUtf8("plain 手机 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE6\x89"));          // cut off
    EXPECT_TRUE(IsValidUtf8(std::string("a\0b", 3)));
}

// Long ASCII runs are checked many bytes at a time: a broken sequence must be
// seen wherever it falls against those steps, a good one crossed wherever.
TEST(Utf8, ValidityHoldsAtEveryPlaceInALongAsciiRun) {
    const std::string run(100, 'a');
    const std::vector<std::pair<std::string, bool>> pieces = {{"\xFF", false},
                                                              {"\xE6\x89", false},
                                                              {"\xC0\xAF", false},
                                                              {"\xE6\x89\x8B", true},
                                                              {"\xC3\xA9", true},
                                                              {"\xF0\x9F\x98\x80", true},
                                                              {std::string(1, '\0'), true}};
    for (const auto& [piece, valid] : pieces) {
        for (std::size_t at = 0; at <= run.size(); ++at) {
            const std::string text = run.substr(0, at) + piece + run.substr(at);
            EXPECT_EQ(IsValidUtf8(text), valid) << "at " << at;
            // One byte short at the text's end: a lead byte without its
            // continuation, unless nothing of the piece is left.
            const std::string cut = run.substr(0, at) + piece.substr(0, piece.size() - 1);
            EXPECT_EQ(IsValidUtf8(cut), piece.size() == 1) << "cut at " << at;
        }
    }
}

// The definition, one character at a time.
bool IsValidUtf8Slowly(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

TEST(Utf8, ValidityAgreesWithTheCharacterByCharacterWalkOnGeneratedTexts) {
    // ASCII runs against the large steps, Chinese runs and the edges of the
    // three-byte range first, all valid; then overlong, surrogate, cut and
    // stray bytes.
    const std::vector<std::string> pieces = {
        "a", "<div>", std::string(17, 'x'), std::string(64, 'y'), "手机壳", "\xE0\xA0\x80",
        "\xED\x9F\xBF", "\xEF\xBF\xBD", "\xC3\xA9", "\xF0\x9F\x98\x80",
        // not valid:
        "\xE0\x80\x80", "\xED\xA0\x80", "\xE6\x89", "\xE6", "\x89", "\xFF", "\xE6\x89\xC0"};
    constexpr std::size_t kValidPieces = 10;
    std::mt19937 random(90210);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) {
            // Mostly valid pieces, so that a broken one can fall anywhere.
            const bool broken = random() % 8 == 0;
            text += broken ? pieces[kValidPieces + random() % (pieces.size() - kValidPieces)]
                           : pieces[random() % kValidPieces];
        }
        ASSERT_EQ(IsValidUtf8(text), IsValidUtf8Slowly(text)) << "round " << round;
    }
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(Utf8ToLocal("a\xFF"
                          "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf8ToLocal("手\xE6\x89"), "手\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToLocal(""), "");
    EXPECT_EQ(LocalToUtf8("手机"), "手机");
}

TEST(Gb18030, DecodesGbkAndKeepsEveryCharacterOnTheWayBack) {
    EXPECT_EQ(Gb18030ToUtf8("\xCA\xD6\xBB\xFA"), "手机");  // GBK bytes of 手机
    EXPECT_EQ(Gb18030ToUtf8("ab"), "ab");
    const std::string outsideGbk = "表情\xF0\x9F\x98\x80";
    EXPECT_EQ(Gb18030ToUtf8(Utf8ToGb18030(outsideGbk)), outsideGbk);
    EXPECT_EQ(Utf8ToGb18030("手机"), "\xCA\xD6\xBB\xFA");
}

TEST(Gb18030, UndecodableBytesDoNotLoseTheRest) {
    // 0xFF never starts a GB18030 character; a lead byte at the very end is cut off.
    EXPECT_EQ(Gb18030ToUtf8("\xCA\xD6\xFF"
                            "a\xCA"),
              "手\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmora::web
