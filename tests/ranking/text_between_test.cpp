/*
 * Checks TextBetween, which returns what lies between the first start marker and the first end
 * marker after it, or an empty string when either marker is missing. It also checks
 * ProductListSection, which cuts a category page's product list away from the side boxes around
 * it. Each parameterised case carries its own name, and that name becomes the test's name.
 */
#include "ranking/category/text_between.h"

#include <gtest/gtest.h>

#include <ostream>

#include "marketplace_double/fake_pages.h"

namespace velmora::ranking {
namespace {

// `name` is both the printed label and the test suffix, so it must be a valid, unique test-name
// fragment.
struct BetweenCase {
    const char* name;
    std::string text, start, end, expected;
};

// A failing case names itself.
inline void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << c.name;
}

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsBetweenTheMarkers) {
    const auto& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected);
}

// The end marker is searched only after the start, so "]a[x" yields nothing. In a marker, #引号
// stands for a double quote: ' class=#引号list-h#引号' matches ' class="list-h"' and leaves ">items".
// The match stays case-sensitive, so "x" does not find "X".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"Found", "a[x]b[y]", "[", "]", "x"},
        BetweenCase{"StartMissing", "a x]b", "[", "]", ""},
        BetweenCase{"EndMissing", "a[x", "[", "]", ""},
        BetweenCase{"EndOnlyBeforeStart", "]a[x", "[", "]", ""},
        BetweenCase{"NothingBetween", "[]", "[", "]", ""},
        BetweenCase{"QuotePlaceholder", "<ul class=\"list-h\">items</ul>",
                    " class=#引号list-h#引号", "</ul>", ">items"},
        BetweenCase{"PlaceholderIsCaseSensitiveText", "<a class=\"X\">", "#引号x#引号", ">", ""},
        BetweenCase{"ChineseMarkers", "头部商品列表甲乙上一页尾", "商品列表", "上一页", "甲乙"},
        BetweenCase{"EmptyText", "", "[", "]", ""}),
    [](const auto& info) { return info.param.name; });

// A list built with one product must hold that product's title, and none of the side-box SKUs may
// leak into the cut section.
TEST(ProductListSection, KeepsSideBoxesOut) {
    const std::string page = testing::CategoryListPage({{"1", "在列表里"}});
    const std::string section = ProductListSection(page);
    EXPECT_NE(section.find("在列表里"), std::string::npos);
    for (const auto& side : testing::CategorySideProducts()) {
        EXPECT_EQ(section.find(side.sku), std::string::npos) << side.sku;
    }
    // A list that never reaches its pager gives an empty section rather than the rest of the page.
    EXPECT_EQ(ProductListSection("<ul class=\"list-h\"><li>no pager</li>"), "");
}

}  // namespace
}  // namespace velmora::ranking
