/*
 * Checks the tests' JSON reader against a table of texts it must accept or refuse, and reads one
 * object's string and number members. The parameterised test runs each JsonCase row, names the
 * instance after the row's name, and compares whether ParseJson returns a value with the row's
 * expectation.
 */
#include "demo/json_value.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmora::demo {
namespace {

// The tests' JSON reader must refuse what a browser refuses, or a reply the tests
// accept could still break the page's script.
struct JsonCase {
    // Used by PrintTo and as the instance name suffix, so it must be a valid test name.
    const char* name;
    const char* text;
    // Whether ParseJson must return a value for text.
    bool valid;
};

void PrintTo(const JsonCase& row, std::ostream* out) {
    *out << row.name;
}

class JsonReaderTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonReaderTest, AcceptsJsonOnly) {
    EXPECT_EQ(ParseJson(GetParam().text).has_value(), GetParam().valid) << GetParam().text;
}

// Refused rows cover number forms with no digit before or after the point, a plus sign, a leading
// zero, single quotes, a trailing comma, a raw line break in a string, two values in one text and
// an unterminated array; the escape row includes a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Tests, JsonReaderTest,
    ::testing::Values(
        JsonCase{"Nested", R"( {"a":[1,-2.5e3,true,false,null,{"b":"c"}]} )", true},
        JsonCase{"Escapes", R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")", true},
        JsonCase{"TrailingComma", R"({"a":1,})", false},
        JsonCase{"RawLineBreakInString", "\"a\nb\"", false},
        // JSON.parse takes a lone surrogate; it reads as U+FFFD.
        JsonCase{"LoneSurrogate", R"("\ud83d")", true}, JsonCase{"LeadingZero", "012", false},
        JsonCase{"NumbersAsJsonWritesThem", "[0,-0.5e-3,10E+2,1.25]", true},
        JsonCase{"BarePoint", "[.5]", false}, JsonCase{"TrailingPoint", "[5.]", false},
        JsonCase{"PlusSign", "[+1]", false}, JsonCase{"MinusAlone", "[-]", false},
        JsonCase{"SingleQuotes", "{'a':1}", false}, JsonCase{"TwoValues", "1 2", false},
        JsonCase{"Unterminated", R"(["a")", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReader, ReadsStringsAndMembers) {
    const auto value = ParseJson(R"({"html":"<li class=\"gl-item\">\n\u624b</li>","n":30})");
    ASSERT_TRUE(value);
    ASSERT_NE(value->Find("html"), nullptr);
    EXPECT_EQ(value->Find("html")->text, "<li class=\"gl-item\">\n手</li>");
    EXPECT_EQ(value->Find("n")->number, 30);
    // Find gives nullptr for an absent key instead of a null value.
    EXPECT_EQ(value->Find("missing"), nullptr);
}

}  // namespace
}  // namespace velmora::demo
