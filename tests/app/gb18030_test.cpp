#include "app/gb18030.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmora::app {
namespace {

struct CodecCase {
    const char* name;
    std::string utf8;
    std::string gb18030;
};

void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << c.name;
}

class Gb18030RoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Gb18030RoundTrip, EncodesAndDecodesExactly) {
    EXPECT_EQ(Utf8ToGb18030(GetParam().utf8), GetParam().gb18030);
    EXPECT_EQ(Gb18030ToUtf8(GetParam().gb18030), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Gb18030RoundTrip,
    ::testing::Values(CodecCase{"Empty", "", ""},
                      CodecCase{"Ascii", "key=value\r\n", "key=value\r\n"},
                      // GBK characters keep their GBK bytes.
                      CodecCase{"Gbk", "手机", "\xCA\xD6\xBB\xFA"},
                      CodecCase{"SectionName", "[编辑框]", "[\xB1\xE0\xBC\xAD\xBF\xF2]"},
                      // Characters outside GBK take four bytes instead of being lost.
                      CodecCase{"Emoji", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},
                      CodecCase{"RareIdeograph", "\xF0\xA0\x80\x80", "\x95\x32\x82\x36"},
                      CodecCase{"Euro", "\xE2\x82\xAC", "\xA2\xE3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gb18030, InvalidBytesBecomeReplacementCharacters) {
    // 0xFF never starts a GB18030 character; a lone lead byte at the end is cut.
    EXPECT_EQ(Gb18030ToUtf8("a\xFF"
                            "b\xCA"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    // Invalid UTF-8 is not dropped silently either.
    EXPECT_EQ(Gb18030ToUtf8(Utf8ToGb18030("x\xC3y")), "x\xEF\xBF\xBDy");
}

TEST(Gb18030, LongTextsConvertWhole) {
    std::string utf8;
    for (int i = 0; i < 20000; ++i) {
        utf8 += "历史a";
    }
    const std::string gb = Utf8ToGb18030(utf8);
    EXPECT_EQ(gb.size(), 20000u * 5);
    EXPECT_EQ(Gb18030ToUtf8(gb), utf8);
}

}  // namespace
}  // namespace velmora::app
