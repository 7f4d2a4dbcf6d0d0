/*
 * Checks the fake pages and service replies against the patterns used to read them, run through
 * RE2 with case ignored and every match collected in turn. The product tests build the pages in
 * all four styles and compare the (link, title) pairs found against the products, in order, while
 * confirming that the lookalike markup is really there. The category test also cuts out the list
 * section between two text markers. The reply tests check the suggestion pattern's captures and
 * the star joining.
 */
#include "marketplace_double/fake_pages.h"

#include <re2/re2.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {
namespace {

// The program's own product pattern, run the way its regular-expression object runs
// it: letter case ignored, every match collected.
const char kProductPattern[] =
    R"re((?i)<div class="p-name">[\s\S]*?<a[\s\S]*?href="([\s\S]*?)"[\s\S]*?>([\s\S]*?)</a>)re";
// Captures the amount's digits and the keyword up to its closing quote; (?i) lets the upper-case
// field names match too.
const char kSuggestionPattern[] = R"re((?i)"amount":(\d+),"keyword":"(.*?)")re";

// One match's two captures; the defaulted equality and the PrintTo below let EXPECT_EQ compare
// vectors of them and print them on failure.
struct Found {
    std::string first;
    std::string second;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(found.first) << ", "
         << ::testing::PrintToString(found.second) << "}";
}

// Each FindAndConsume moves input past the match it found, so the loop collects non-overlapping
// matches from left to right; both patterns here have exactly two groups. A pattern that fails to
// compile is reported and yields no matches.
std::vector<Found> FindAll(const char* pattern, std::string_view text) {
    const RE2 regex(pattern);
    EXPECT_TRUE(regex.ok()) << regex.error();
    std::vector<Found> found;
    Found match;
    re2::StringPiece input(text.data(), text.size());
    while (RE2::FindAndConsume(&input, regex, &match.first, &match.second)) {
        found.push_back(match);
    }
    return found;
}

// The pairs a correct parse gives: ProductLink's address and the title HTML exactly as written,
// tabs, newlines and inner tags included, since the pattern captures the anchor's content raw.
std::vector<Found> Expected(const std::vector<FakeProduct>& products) {
    std::vector<Found> expected;
    for (const FakeProduct& product : products) {
        expected.push_back({ProductLink(product), product.titleHtml});
    }
    return expected;
}

// The category query's cut: from after the first start marker to the next end marker.
std::string Between(std::string_view text, std::string_view start, std::string_view end) {
    // Either marker missing gives an empty cut, and the end is sought only after the start marker,
    // so Between("xAbcZ", "A", "Z") gives bc.
    const auto from = text.find(start);
    if (from == std::string_view::npos) {
        return {};
    }
    const auto to = text.find(end, from + start.size());
    return to == std::string_view::npos
               ? std::string()
               : std::string(text.substr(from + start.size(), to - from - start.size()));
}

// The second title spans lines and holds tabs, both kinds of quote and nested tags. The third
// product has its own link with a query and a fragment. Together they exercise the lazy [\s\S]
// captures and the quote escaping in the title attribute.
const std::vector<FakeProduct> kProducts = {
    {"100012043978", "<em>华为</em> Mate 60 <font class=\"skcolor_ljg\">手机壳</font>"},
    {"100008348542",
     "\n\t\t<em>苹果\t<font class='skcolor_ljg'>手机</font>壳</em>\n\t\t"
     "<i class=\"promo-words\" id=\"J_AD_100008348542\">\"新品\" 上市</i>\n"},
    {"7023", "O&amp;N 透明壳", "https://item.jd.com/7023.html?from=search#x"},
};

struct StyleCase {
    const char* name;
    PageStyle style;
};

// Every combination of CR LF line ends and upper-case name blocks.
const StyleCase kStyles[] = {
    {"plain", {}},
    {"CR LF", {.crlf = true}},
    {"capitals", {.capitals = true}},
    {"CR LF and capitals", {.crlf = true, .capitals = true}},
};

TEST(SearchResultPage, TheProductPatternFindsExactlyTheProductsInOrder) {
    for (const StyleCase& c : kStyles) {
        SCOPED_TRACE(c.name);
        const std::string page = SearchResultPage(kProducts, c.style);
        EXPECT_EQ(FindAll(kProductPattern, page), Expected(kProducts));
        // CR LF appears exactly when the style asks for it.
        EXPECT_EQ(page.find("\r\n") != std::string::npos, c.style.crlf);
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    }
    // With no products, the lookalike markup alone must give no match.
    EXPECT_TRUE(FindAll(kProductPattern, SearchResultPage({})).empty());
}

TEST(SearchResultPage, SurroundsTheProductsWithLookalikeMarkup) {
    const std::string page = SearchResultPage(kProducts);
    // Each product's image anchor and the decoys mention its link or "p-name" again, so
    // a parser that is looser than the pattern finds too much.
    for (const FakeProduct& product : kProducts) {
        const std::string link = "href=\"" + ProductLink(product) + "\"";
        // Different first and last positions mean the exact href appears at least twice, once from
        // the image anchor and once from the name anchor.
        EXPECT_NE(page.find(link), page.rfind(link)) << link;
    }
    std::size_t nameMentions = 0;
    for (auto at = page.find("p-name"); at != std::string::npos; at = page.find("p-name", at + 1)) {
        ++nameMentions;
    }
    // Besides one name block per product, the head's template and the promoted box each add p-name
    // mentions.
    EXPECT_GE(nameMentions, kProducts.size() + 2);
}

TEST(CategoryListPage, OnlyTheListSectionHoldsExactlyTheProducts) {
    const std::vector<FakeProduct> side = CategorySideProducts();
    for (const StyleCase& c : kStyles) {
        SCOPED_TRACE(c.name);
        const std::string page = CategoryListPage(kProducts, c.style);
        // The start marker includes the closing quote, so it skips the promoted list's "list-h
        // clearfix" and finds the main list; the cut ends at the pager.
        const std::string section = Between(page, " class=\"list-h\"", "上一页");
        EXPECT_EQ(FindAll(kProductPattern, section), Expected(kProducts));

        std::vector<FakeProduct> wholePage = {side[0], side[1]};
        wholePage.insert(wholePage.end(), kProducts.begin(), kProducts.end());
        wholePage.push_back(side[2]);
        // Over the whole page the side products match too, in page order around the main list.
        EXPECT_EQ(FindAll(kProductPattern, page), Expected(wholePage));
        // A start marker without its closing quote would take in the promoted box.
        EXPECT_EQ(FindAll(kProductPattern, Between(page, " class=\"list-h", "上一页")).size(),
                  kProducts.size() + 2);
    }
    const std::string empty = CategoryListPage({});
    // An empty category page still has its list section, which then yields no product.
    EXPECT_NE(empty.find(" class=\"list-h\""), std::string::npos);
    EXPECT_TRUE(FindAll(kProductPattern, Between(empty, " class=\"list-h\"", "上一页")).empty());
}

TEST(ServiceReplies, SuggestionEntriesMatchTheSuggestionPatternInOrder) {
    // A twenty-digit amount is matched as text, so no numeric range applies, and a keyword
    // containing a space is captured whole.
    const std::vector<Suggestion> entries = {
        {"123", "手机壳"}, {"0", "手机 壳"}, {"98765432109876543210", "iPhone15"}};
    for (const bool upperCase : {false, true}) {
        SCOPED_TRACE(upperCase);
        const std::string reply = SuggestionReply(entries, upperCase);
        const std::vector<Found> expected = {
            {"123", "手机壳"}, {"0", "手机 壳"}, {"98765432109876543210", "iPhone15"}};
        EXPECT_EQ(FindAll(kSuggestionPattern, reply), expected);
        EXPECT_TRUE(reply.starts_with("[{") && reply.ends_with("}]")) << reply;
    }
    // With no entries only the version object remains, and the pattern does not match it.
    EXPECT_TRUE(FindAll(kSuggestionPattern, SuggestionReply({})).empty());
}

TEST(ServiceReplies, RelationalWordsAreJoinedByStars) {
    EXPECT_EQ(RelationalReply({"手机壳", "手机", "壳"}), "手机壳*手机*壳");
    EXPECT_EQ(RelationalReply({"a", "", "b"}, true), "a**b*");
    EXPECT_EQ(RelationalReply({}), "");
}

}  // namespace
}  // namespace velmora::testing
