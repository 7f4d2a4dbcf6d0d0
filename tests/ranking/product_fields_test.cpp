// A product's title and link as every reading makes them, over names shaped
// like the marketplace writes them.
#include "ranking/reading/product_fields.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace velmora::ranking {
namespace {

// One row of a table test: the markup a field is read from, the text the reading must give, and a
// name that becomes the test's suffix.
struct FieldCase {
    const char* name;
    // Markup as a listing carries it: tags, entity references, line breaks and sometimes bytes
    // that are not valid text.
    std::string markup;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// Parameterised over FieldCase, so each row of the table below runs and fails as its own named
// test.
class ProductTitleTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ProductTitleTest, ReadsAsAShopperReadsIt) {
    // ProductTitle must decode references, drop tags and their text where they are promo words,
    // badges, icons or comments, and fold white space; it keeps an ideographic space and turns bad
    // bytes into replacement characters.
    EXPECT_EQ(ProductTitle(GetParam().markup), GetParam().expected);
}

// The rows cover named, numeric, Windows-1252-range and malformed references, nested tags, white
// space folding, left-out promo words and badges, markup with no text, and broken bytes. The
// lambda names each test after its row, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductTitleTest,
    ::testing::Values(
        FieldCase{"AmpersandDecoded", "<em>手机保护套 &amp; 透明</em>", "手机保护套 & 透明"},
        FieldCase{"NamedReferences",
                  "&lt;i5&gt; &quot;新品&quot; &apos;A&apos; 10&nbsp;&yen; &times;2 &euro;",
                  "<i5> \"新品\" 'A' 10 ¥ ×2 €"},
        FieldCase{"NumericReferences", "&#39;Pro&#39; &#x4e2d;&#22269; &#X56FD;&#xFF08;",
                  "'Pro' 中国 国（"},
        FieldCase{"ReferencesToCodesBrowsersReadAsWindows1252", "Type&#150;C &#153;", "Type–C ™"},
        FieldCase{"UnknownOrMalformedReferencesStayAsWritten",
                  "A&B &foo; &amp &#xZZ; &#; &#x; &#129; &",
                  "A&B &foo; &amp &#xZZ; &#; &#x; &#129; &"},
        FieldCase{"ReferenceOutOfRangeIsAReplacementCharacter", "&#x110000;&#0;",
                  "\xEF\xBF\xBD\xEF\xBF\xBD"},
        FieldCase{"EscapedMarkupIsText", "&lt;em&gt;不是标签&lt;/em&gt;", "<em>不是标签</em>"},
        FieldCase{"NestedEmAndFont",
                  "<em>华为 <font class=\"skcolor_ljg\">手机<b>壳</b></font> Mate60</em>",
                  "华为 手机壳 Mate60"},
        FieldCase{"BrandOnlyEmFollowedByTheName",
                  "<em>鹤岭</em> 适用华为Mate60 Pro <font class=\"skcolor_ljg\">手机壳</font>"
                  "军工级防摔",
                  "鹤岭 适用华为Mate60 Pro 手机壳军工级防摔"},
        FieldCase{"LineBreaksAndIndentationFolded",
                  "\n\t\t<em>小米 充电宝</em>\r\n   20000毫安\n\t\t", "小米 充电宝 20000毫安"},
        FieldCase{"TabBetweenTwoCharactersIsDeleted", "手机\t壳 磁吸\t\t液态硅胶",
                  "手机壳 磁吸液态硅胶"},
        FieldCase{"NoBreakSpacesFolded", "华为&nbsp;&nbsp;Mate60\xC2\xA0Pro&#160;",
                  "华为 Mate60 Pro"},
        FieldCase{"IdeographicSpaceIsWrittenOnPurposeAndStays", "磐石\xE3\x80\x80手机壳",
                  "磐石\xE3\x80\x80手机壳"},
        FieldCase{"LineBreakTagPartsWords", "磁吸<br>液态硅胶<br/>", "磁吸 液态硅胶"},
        FieldCase{"TagWrittenOverTwoLines", "<font\nclass=\"skcolor_ljg\">手机壳</font>\n全包",
                  "手机壳 全包"},
        FieldCase{"PromoWordsLeftOut",
                  "\n\t\t<em>鹤岭 手机壳</em>\n\t\t<i class=\"promo-words\" "
                  "id=\"J_AD_100029875514\">下单赠钢化膜</i>\n",
                  "鹤岭 手机壳"},
        FieldCase{"PromoWordsOfAnyElementLeftOutNestingAndAll",
                  "<span class=\"promo-words hot\">满<span>199</span>减20</span>正大 鸡块"
                  "<i class=\"promo-words\"><i>限时</i>特惠</i>",
                  "正大 鸡块"},
        FieldCase{"BadgeLeftOut",
                  "<span class=\"p-tag\" style=\"background-color:#c81623\">京东超市</span>"
                  "\t\n得力(deli) 笔记本",
                  "得力(deli) 笔记本"},
        FieldCase{"IconsAndCommentsLeaveNoText",
                  "<img class=\"p-tag3\" src=\"//img14.360buyimg.com/t.png\" />金士顿<!-- 8G "
                  "-->DDR4",
                  "金士顿DDR4"},
        FieldCase{"OnlyMarkup", "<img src=\"a.png\"/><font class=\"x\"></font> <br>", ""},
        FieldCase{"BrokenBytesBecomeReplacementCharacters", "\xff手机壳\xe5",
                  "\xEF\xBF\xBD手机壳\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Same table shape as the title test, read through ProductLink instead.
class ProductLinkTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ProductLinkTest, IsTheAddressABrowserFollows) {
    // Unlike a title, a link keeps its white space exactly and only loses tags and known
    // references, as the rows check.
    EXPECT_EQ(ProductLink(GetParam().markup), GetParam().expected);
}

// For example "&amp;" in an ad address's query becomes "&", while "&sku;", which is no known
// reference, stays as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductLinkTest,
    ::testing::Values(
        FieldCase{"ItemAddressAsWritten", "//item.jd.com/100012043978.html",
                  "//item.jd.com/100012043978.html"},
        FieldCase{"AmpersandsDecoded",
                  "https://ccc-x.jd.com/dsp/nc?ext=aHR0cHM6Ly9p&amp;log=2TLw&amp;v=404",
                  "https://ccc-x.jd.com/dsp/nc?ext=aHR0cHM6Ly9p&log=2TLw&v=404"},
        FieldCase{"TagsStripped", "//item.jd.com/<b>100003</b>.html", "//item.jd.com/100003.html"},
        FieldCase{"WhiteSpaceStays", " //item.jd.com/7.html?a=1\t\n",
                  " //item.jd.com/7.html?a=1\t\n"},
        FieldCase{"UnknownReferenceStays", "//item.jd.com/7.html?x=1&sku;=2",
                  "//item.jd.com/7.html?x=1&sku;=2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::ranking
