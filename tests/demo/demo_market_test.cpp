/*
 * Tests the local demo marketplace the way the ranking program reads it. They check that products
 * stand at the catalogue's documented pages and positions, that keyword and category lists page,
 * sort and end correctly, that requests are routed by host and compressed on offer, and that the
 * suggestion and related-word services answer in the right encoding. Helpers fetch with Get or
 * RawGet, cut a category page down to its product section, and parse rows with the program's own
 * product pattern. Each parameterised suite builds a fresh DemoMarket per test, and the
 * proxy-client fixture must set http_proxy before it makes its client.
 */
#include "demo/demo_market.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace_double/header_lookup.h"
#include "ranking/reading/later_markup.h"
#include "ranking/reading/page_kind.h"
#include "tests/demo/demo_requests.h"
#include "tests/demo/proxy_client.h"
#include "web/codec.h"
#include "web/content_decoding.h"
#include "web/hosts.h"
#include "web/http_client.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::demo {
namespace {

// The program's patterns, run with its regular-expression object and default options.
constexpr std::string_view kProductPattern =
    R"re(<div class="p-name">[\s\S]*?<a[\s\S]*?href="([\s\S]*?)"[\s\S]*?>([\s\S]*?)</a>)re";
// Group 1 takes the digits after "amount", and group 2 lazily takes the keyword text up to the
// next quote, so each match yields one (amount, word) pair.
constexpr std::string_view kSuggestionPattern = R"re("amount":(\d+),"keyword":"(.*?)")re";
// The category list's product section runs from its container's class to the pager.
constexpr std::string_view kSectionStart = " class=\"list-h\"";
constexpr std::string_view kSectionEnd = "上一页";

// One parsed product: link is the captured href and title the anchor's inner text, both with tags
// stripped.
struct Row {
    std::string link;
    std::string title;
};

// Rows as the program makes them: keyword titles lose their TABs, category titles keep them.
std::vector<Row> ParseRows(std::string_view text, bool dropTabs) {
    web::RegexObject regex;
    EXPECT_TRUE(regex.Execute(kProductPattern, text));
    std::vector<Row> rows;
    // Matches and sub-matches are numbered from 1; sub-match 1 is the href and sub-match 2 is the
    // anchor content.
    for (int i = 1; i <= regex.MatchCount(); ++i) {
        std::string title = regex.SubMatchText(i, 2);
        if (dropTabs) {
            // TABs are removed before tags are stripped, so a TAB anywhere in the raw anchor text
            // is dropped, including one inside a tag.
            std::erase(title, '\t');
        }
        rows.push_back({web::StripTags(regex.SubMatchText(i, 1)), web::StripTags(title)});
    }
    return rows;
}

// Returns the text between the end of the start marker and the first pager text after it, or an
// empty string when either is missing, so a page without a pager parses as having no rows.
std::string Section(std::string_view page) {
    const auto start = page.find(kSectionStart);
    if (start == std::string_view::npos) {
        return {};
    }
    // The search begins past the start marker, so pager text that appears earlier on the page
    // cannot end the section.
    const auto end = page.find(kSectionEnd, start + kSectionStart.size());
    return end == std::string_view::npos
               ? std::string()
               : std::string(
                     page.substr(start + kSectionStart.size(), end - start - kSectionStart.size()));
}

// One marketplace search page, asked for as the program asks: relevance pages compressed.
std::string SearchPage(const DemoMarket& market, std::string_view keyword, SearchOrder order,
                       int page) {
    // Sales-order pages pass an empty encoding argument, while relevance pages offer gzip and
    // deflate.
    return Get(market, SearchUrl(keyword, order, page),
               order == SearchOrder::Relevance ? "gzip, deflate" : "")
        .text;
}

// User page N: marketplace pages 2N-1 and 2N joined.
std::vector<Row> UserPageRows(const DemoMarket& market, std::string_view keyword, SearchOrder order,
                              int userPage) {
    // Example: user page 3 fetches marketplace pages 5 and 6. The two texts are parsed as one, so
    // positions run from 1 to 60 across both halves.
    return ParseRows(SearchPage(market, keyword, order, 2 * userPage - 1) +
                         SearchPage(market, keyword, order, 2 * userPage),
                     true);
}

std::vector<Row> ListRows(const DemoMarket& market, const std::string& address) {
    // A category address is fetched without offering compression, and only its product section is
    // parsed.
    return ParseRows(Section(Get(market, address).text), false);
}

std::vector<std::string> Skus(const std::vector<Row>& rows) {
    std::vector<std::string> skus;
    for (const Row& row : rows) {
        const auto slash = row.link.rfind('/');
        // Takes the text after the link's last slash up to the next dot, for example
        // "//host/100012043978.html" gives "100012043978"; with no dot after the slash, the rest
        // of the link is taken.
        skus.push_back(row.link.substr(slash + 1, row.link.find('.', slash) - slash - 1));
    }
    return skus;
}

// The position of the first row whose field holds the condition, as the program
// matches: case-sensitive substring search in the title or the link.
std::optional<int> FirstMatch(const std::vector<Row>& rows, MatchBy by,
                              const std::string& condition) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Matching by SKU searches the whole link rather than the extracted SKU, so the condition
        // may match any part of the address.
        const std::string& field = by == MatchBy::Sku ? rows[i].link : rows[i].title;
        if (field.find(condition) != std::string::npos) {
            // Positions are 1-based and the first matching row wins, so a later duplicate never
            // changes the result.
            return static_cast<int>(i) + 1;
        }
    }
    return std::nullopt;
}

// The places demo/README.md promises; the first is the one scripts/run names.
const std::vector<KnownProduct> kDocumented = {
    {ListKind::Keyword, "手机壳", SearchOrder::Relevance, MatchBy::Sku, "100012043978", {3, 5}},
    {ListKind::Keyword, "手机壳", SearchOrder::Sales, MatchBy::Sku, "100012043978", {1, 12}},
    {ListKind::Keyword, "手机壳", SearchOrder::Relevance, MatchBy::Title, "军工级防摔", {7, 31}},
    {ListKind::Keyword, "手机壳", SearchOrder::Sales, MatchBy::Title, "军工级防摔", {4, 2}},
    {ListKind::Keyword, "充电宝", SearchOrder::Relevance, MatchBy::Sku, "100021367452", {5, 42}},
    {ListKind::Keyword, "充电宝", SearchOrder::Sales, MatchBy::Sku, "100021367452", {2, 7}},
    {ListKind::Keyword, "充电宝", SearchOrder::Relevance, MatchBy::Title, "冰川蓝限定款", {9, 30}},
    {ListKind::Keyword, "充电宝", SearchOrder::Sales, MatchBy::Title, "冰川蓝限定款", {11, 60}},
    {ListKind::Keyword, "连衣裙", SearchOrder::Relevance, MatchBy::Title, "栀子白", {2, 18}},
    {ListKind::Keyword, "连衣裙", SearchOrder::Sales, MatchBy::Title, "栀子白", {1, 3}},
    {ListKind::Keyword, "连衣裙", SearchOrder::Relevance, MatchBy::Sku, "100038845120", {6, 1}},
    {ListKind::Keyword, "连衣裙", SearchOrder::Sales, MatchBy::Sku, "100038845120", {8, 45}},
    {ListKind::Keyword, "usb hub", SearchOrder::Relevance, MatchBy::Sku, "100056781234", {4, 60}},
    {ListKind::Keyword, "usb hub", SearchOrder::Sales, MatchBy::Sku, "100056781234", {6, 31}},
    {ListKind::Keyword,
     "usb hub",
     SearchOrder::Relevance,
     MatchBy::Title,
     "Strato X7 Pro",
     {10, 2}},
    {ListKind::Keyword, "usb hub", SearchOrder::Sales, MatchBy::Title, "Strato X7 Pro", {1, 1}},
    {ListKind::Category,
     ListUrl("1315,1342,9736"),
     SearchOrder::Relevance,
     MatchBy::Title,
     "立领机能夹克",
     {2, 1}},
    {ListKind::Category,
     ListUrl("1315,1342,9736"),
     SearchOrder::Relevance,
     MatchBy::Sku,
     "100035728190",
     {9, 46}},
    {ListKind::Category,
     ListUrl("9987,830,866"),
     SearchOrder::Relevance,
     MatchBy::Title,
     "曜石黑",
     {6, 23}},
    {ListKind::Category,
     ListUrl("1320,1583,1590"),
     SearchOrder::Relevance,
     MatchBy::Sku,
     "100049217365",
     {11, 38}},
};

// Vector equality makes both order and content matter: every entry in the catalogue must appear in
// this table at the same index.
TEST(DemoCatalogueTest, PlacesTheProductsWhereTheDocumentationSays) {
    EXPECT_EQ(Catalogue().KnownProducts(), kDocumented);
}

// Slip moves the product 10 places down within the list and shifts each product it passes up by
// one place.
TEST(DemoCatalogueTest, SlipMovesTheProductDownAndThoseItPassesUpOne) {
    const Catalogue plain;
    Catalogue slipped;
    slipped.Slip("100012043978", 10);
    // 手机壳 by relevance: page 3 (marketplace pages 5 and 6), position 5.
    const auto before = plain.SearchPage("手机壳", SearchOrder::Relevance, 5);
    const auto after = slipped.SearchPage("手机壳", SearchOrder::Relevance, 5);
    // A slip reorders the list without adding or removing products.
    ASSERT_EQ(before.size(), after.size());
    // Index 4 is position 5 before the slip; after moving 10 places down, the product sits at
    // index 14.
    EXPECT_EQ(before[4].sku, "100012043978");
    EXPECT_EQ(after[14].sku, "100012043978");
    // Example: after[4] must equal before[5] and after[13] must equal before[14], so the ten
    // products that were passed each move up one place.
    for (int i = 5; i <= 14; ++i) {
        EXPECT_EQ(after[static_cast<std::size_t>(i) - 1].sku,
                  before[static_cast<std::size_t>(i)].sku);
    }
    // Products just below the new place and just above the old one keep their places.
    EXPECT_EQ(after[15].sku, before[15].sku);
    EXPECT_EQ(after[3].sku, before[3].sku);
}

// A program walking the list page by page must meet the product first at its documented
// place: not on an earlier page, not earlier on that page.
class KnownProductTest : public ::testing::TestWithParam<KnownProduct> {
  protected:
    DemoMarket market;
};

// Walks user pages from 1 to the documented page. Category addresses get "&page=N" appended, while
// keyword lists join two marketplace pages for each user page.
TEST_P(KnownProductTest, StandsAtItsDocumentedPlace) {
    const KnownProduct& known = GetParam();
    for (int page = 1; page <= known.spot.page; ++page) {
        const std::vector<Row> rows =
            known.kind == ListKind::Keyword
                ? UserPageRows(market, known.query, known.order, page)
                : ListRows(market, known.query + "&page=" + std::to_string(page));
        const std::optional<int> found = FirstMatch(rows, known.matchBy, known.condition);
        if (page < known.spot.page) {
            // ASSERT ends the test at the first early sighting, so later pages are not fetched
            // once the place is already wrong.
            ASSERT_EQ(found, std::nullopt) << "already on page " << page;
        } else {
            EXPECT_EQ(found, known.spot.position);
        }
    }
}

// Names each case Place followed by its index in kDocumented, so a failure points at a table row.
INSTANTIATE_TEST_SUITE_P(Documented, KnownProductTest, ::testing::ValuesIn(kDocumented),
                         [](const auto& info) { return "Place" + std::to_string(info.index); });

class KeywordListTest : public ::testing::TestWithParam<const char*> {
  protected:
    DemoMarket market;
};

// Reads 24 marketplace pages of exactly 30 products for each order, 720 SKUs in all, and expects
// page 25 to be empty.
TEST_P(KeywordListTest, SalesOrderRanksTheSameProductsDifferently) {
    std::map<SearchOrder, std::vector<std::string>> skus;
    for (const SearchOrder order : {SearchOrder::Relevance, SearchOrder::Sales}) {
        for (int page = 1; page <= 24; ++page) {
            const auto pageSkus =
                Skus(ParseRows(SearchPage(market, GetParam(), order, page), true));
            ASSERT_EQ(pageSkus.size(), 30u) << "page " << page;
            skus[order].insert(skus[order].end(), pageSkus.begin(), pageSkus.end());
        }
        EXPECT_TRUE(ParseRows(SearchPage(market, GetParam(), order, 25), true).empty());
    }
    auto relevance = skus[SearchOrder::Relevance];
    auto sales = skus[SearchOrder::Sales];
    // Compares only the first marketplace page, taken before the lists are sorted, to show that
    // the two orders differ.
    EXPECT_NE(std::vector(relevance.begin(), relevance.begin() + 30),
              std::vector(sales.begin(), sales.begin() + 30));
    // Once both lists are sorted, equality means the two orders hold the same SKUs with the same
    // counts.
    std::ranges::sort(relevance);
    std::ranges::sort(sales);
    EXPECT_EQ(relevance, sales);
    // On a sorted list a duplicate sits next to its twin, so adjacent_find finds it; because the
    // two lists are equal, checking one of them is enough.
    EXPECT_EQ(std::adjacent_find(relevance.begin(), relevance.end()), relevance.end())
        << "a SKU listed twice";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, KeywordListTest,
                         ::testing::Values("手机壳", "充电宝", "连衣裙", "usb hub"),
                         [](const auto& info) { return "Keyword" + std::to_string(info.index); });

struct EmptyCase {
    const char* name;
    std::string url;
    bool categoryList = false;  // only the product section counts, as the program cuts it
};

// GoogleTest prints a parameter through PrintTo, so failures show the case name instead of raw
// bytes.
void PrintTo(const EmptyCase& row, std::ostream* out) {
    *out << row.name;
}

class NoProductsTest : public ::testing::TestWithParam<EmptyCase> {
  protected:
    DemoMarket market;
};

// Every case must still get a complete page with status 200 rather than an error.
TEST_P(NoProductsTest, AnswersWithAPageWithoutProducts) {
    const Page page = Get(market, GetParam().url);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.text.find("</html>"), std::string::npos);
    if (GetParam().categoryList) {
        // A category page past the end still carries its pager, so Section finds a section, and
        // that section must hold no rows.
        EXPECT_NE(page.text.find(kSectionEnd), std::string::npos);
        EXPECT_TRUE(ParseRows(Section(page.text), false).empty());
    } else {
        EXPECT_TRUE(ParseRows(page.text, true).empty());
    }
}

// The cases cover an unknown keyword, pages below 1 or above 24, an empty keyword, a non-numeric
// page, category page 13 beyond the twelve pages, and an unknown category. The non-numeric address
// is built by hand rather than with SearchUrl.
INSTANTIATE_TEST_SUITE_P(
    Demo, NoProductsTest,
    ::testing::Values(
        EmptyCase{"UnknownKeyword", SearchUrl("雨伞", SearchOrder::Relevance, 1)},
        EmptyCase{"PagePastTheEnd", SearchUrl("手机壳", SearchOrder::Relevance, 25)},
        EmptyCase{"SalesPagePastTheEnd", SearchUrl("手机壳", SearchOrder::Sales, 25)},
        EmptyCase{"PageZero", SearchUrl("手机壳", SearchOrder::Relevance, 0)},
        EmptyCase{"NegativePage", SearchUrl("手机壳", SearchOrder::Relevance, -3)},
        EmptyCase{"EmptyKeyword", SearchUrl("", SearchOrder::Relevance, 1)},
        EmptyCase{"PageNotANumber", kHosts.search + "/Search?keyword=usb%20hub&page=two"},
        EmptyCase{"CategoryPagePastTheEnd", ListUrl("1315,1342,9736") + "&page=13", true},
        EmptyCase{"CategoryPageZero", ListUrl("1315,1342,9736") + "&page=0", true},
        EmptyCase{"UnknownCategory", ListUrl("1,2,3") + "&page=1", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The search must normalise the keyword: capitals, '+' for a space, and repeated or surrounding
// encoded spaces must all return the same 30 SKUs in the same order as "usb hub".
TEST(DemoSearchTest, KeywordsAreFoundWhateverTheirLetterCaseAndBlanks) {
    DemoMarket market;
    const std::vector<std::string> expected =
        Skus(ParseRows(SearchPage(market, "usb hub", SearchOrder::Relevance, 1), true));
    ASSERT_EQ(expected.size(), 30u);
    for (const char* spelling : {"USB%20HUB", "usb+hub", "%20Usb%20%20hub%20"}) {
        const std::string url = kHosts.search + "/Search?keyword=" + spelling + "&enc=utf-8&page=1";
        EXPECT_EQ(Skus(ParseRows(Get(market, url).text, true)), expected) << spelling;
    }
}

// The target is either an absolute URL or an origin-form path, and it goes on the request line
// unchanged.
struct RouteCase {
    const char* name;
    std::string target;
    std::string host;  // the Host field; empty: the demo's own address
    int status;
    std::string_view mark;  // a text only the expected service's answer holds
};

void PrintTo(const RouteCase& row, std::ostream* out) {
    *out << row.name;
}

class RoutingTest : public ::testing::TestWithParam<RouteCase> {
  protected:
    DemoMarket market;
};

TEST_P(RoutingTest, RoutesByTheHostTheRequestIsFor) {
    const RouteCase& route = GetParam();
    // An empty host field is replaced with the demo's own address and port before the request is
    // sent.
    const std::string host =
        route.host.empty() ? "127.0.0.1:" + std::to_string(market.Port()) : route.host;
    const RawResponse response = RawGet(market.Port(), route.target, {{"Host", host}});
    EXPECT_EQ(response.status, route.status);
    // The body is converted with an empty content type before the mark is searched for, and the
    // first 300 bytes are printed on failure.
    EXPECT_NE(web::BodyToUtf8(response.body, "").find(route.mark), std::string::npos)
        << response.body.substr(0, 300);
}

constexpr std::string_view kSearchMark = "id=\"J_goodsList\"";
constexpr std::string_view kListMark = "<ul class=\"list-h\">";
constexpr std::string_view kNotFoundMark = "<h1>Not Found</h1>";

// The cases check that an absolute target's host overrides the Host field, that host names are
// case-insensitive and may carry port 80, that an origin-form path is routed by the Host field,
// that a path valid on one host gives 404 on another, and that unknown hosts and paths give 404.
INSTANTIATE_TEST_SUITE_P(
    Demo, RoutingTest,
    ::testing::Values(
        RouteCase{"ProxySearch", kHosts.search + "/Search?keyword=" + kPhoneCase + "&page=1",
                  "search.jd.com", 200, kSearchMark},
        RouteCase{"TargetHostWinsOverHostField",
                  kHosts.search + "/Search?keyword=" + kPhoneCase + "&page=1", "list.jd.com", 200,
                  kSearchMark},
        RouteCase{"HostNameInCapitalsWithPort",
                  "http://LIST.JD.COM:80/list.html?cat=1315,1342,9736&page=1", "LIST.JD.COM", 200,
                  kListMark},
        RouteCase{"OriginFormByHostField", "/list.html?cat=1315,1342,9736&page=2", "list.jd.com:80",
                  200, kListMark},
        RouteCase{"Suggestions", kHosts.suggest + "/?key=%E5%85%85%E7%94%B5%E5%AE%9D",
                  "dd-search.jd.com", 200, "\"keyword\":\"充电宝20000毫安\""},
        RouteCase{"RelatedWords",
                  kHosts.relational + "/relationalSearch?keyword=%E5%85%85%E7%94%B5%E5%AE%9D",
                  "qpsearch.jd.com", 200, "移动电源*无线充电宝"},
        RouteCase{"SearchPathOnTheListHost", kHosts.list + "/Search?keyword=" + kPhoneCase,
                  "list.jd.com", 404, kNotFoundMark},
        RouteCase{"UnknownPath", kHosts.search + "/robots.txt", "search.jd.com", 404,
                  kNotFoundMark},
        RouteCase{"UnknownHost", "http://example.com/Search?keyword=a&page=1", "example.com", 404,
                  kNotFoundMark},
        RouteCase{"TheDemoItself", "/", "", 200, "Velmora demo marketplace"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodingCase {
    const char* name;
    const char* offered;
    const char* sent;  // Content-Encoding of the reply
};

void PrintTo(const CodingCase& row, std::ostream* out) {
    *out << row.name;
}

class CompressionTest : public ::testing::TestWithParam<CodingCase> {
  protected:
    DemoMarket market;
};

// The same page is fetched without and with the offer. The decoded text must be identical and hold
// 30 rows, and the Content-Encoding must be the expected one.
TEST_P(CompressionTest, CompressesWhenTheClientOffersIt) {
    const std::string url = SearchUrl("充电宝", SearchOrder::Relevance, 3);
    const Page plain = Get(market, url);
    const Page page = Get(market, url, GetParam().offered);
    EXPECT_EQ(page.contentEncoding, GetParam().sent);
    EXPECT_EQ(page.text, plain.text);
    EXPECT_EQ(ParseRows(page.text, true).size(), 30u);
}

// When both codings are offered, gzip is chosen; a q of 0 refuses gzip; offering identity or
// nothing means no encoding is applied.
INSTANTIATE_TEST_SUITE_P(
    Demo, CompressionTest,
    ::testing::Values(CodingCase{"AsTheProgramOffers", "gzip, deflate", "gzip"},
                      CodingCase{"DeflateOnly", "deflate", "deflate"},
                      CodingCase{"GzipRefused", "gzip;q=0, deflate", "deflate"},
                      CodingCase{"Identity", "identity", ""}, CodingCase{"Nothing", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class CategoryListTest : public ::testing::TestWithParam<const char*> {
  protected:
    DemoMarket market;
};

// Pages 1 to 12 must each hold 60 products in their section. Page 13 must still have a section but
// no products in it.
TEST_P(CategoryListTest, HasTwelvePagesOfSixtyInTheSectionBeforeThePager) {
    std::vector<std::string> seen;
    for (int page = 1; page <= 13; ++page) {
        const std::string text =
            Get(market, ListUrl(GetParam()) + "&page=" + std::to_string(page)).text;
        const std::string section = Section(text);
        ASSERT_FALSE(section.empty()) << "page " << page;
        const auto skus = Skus(ParseRows(section, false));
        EXPECT_EQ(skus.size(), page <= 12 ? 60u : 0u) << "page " << page;
        // Boxes outside the section hold products too, which the section keeps out.
        EXPECT_GT(ParseRows(text, false).size(), skus.size());
        seen.insert(seen.end(), skus.begin(), skus.end());
    }
    // No SKU may repeat across all thirteen pages of the category.
    std::ranges::sort(seen);
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a SKU listed twice";
}

TEST_P(CategoryListTest, TheLastPageNumberGivenWins) {
    const std::string list = ListUrl(GetParam());
    const auto rows = [&](const std::string& address) { return Skus(ListRows(market, address)); };
    // The title collection appends its own page 1; a pasted address may carry a page.
    EXPECT_EQ(rows(list + "&enc=utf-8&page=1"), rows(list + "&page=1"));
    // When the page parameter is given twice, the last value decides.
    EXPECT_EQ(rows(list + "&page=3&page=5"), rows(list + "&page=5"));
    EXPECT_NE(rows(list + "&page=3"), rows(list + "&page=5"));
    // An address without a page parameter lists page 1.
    EXPECT_EQ(rows(list), rows(list + "&page=1"));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CategoryListTest,
                         ::testing::Values("1315,1342,9736", "9987,830,866", "1320,1583,1590"),
                         [](const auto& info) { return "Category" + std::to_string(info.index); });

struct WordCase {
    const char* name;
    std::string word;
    bool gbk;  // the reply comes in GBK and names no charset
    // Holds the expected first and last suggestion only; an empty vector means the service must
    // return no suggestions.
    std::vector<std::pair<std::string, std::string>> firstAndLast;  // (amount, word)
    std::vector<std::string> related;
};

void PrintTo(const WordCase& row, std::ostream* out) {
    *out << row.name;
}

class WordServicesTest : public ::testing::TestWithParam<WordCase> {
  protected:
    DemoMarket market;
};

// The suggestion reply is fetched raw with the suggest host's name as its Host field, so its
// headers and undecoded bytes can be checked.
TEST_P(WordServicesTest, SuggestionsDecodeAndRelatedWordsSplit) {
    const WordCase& word = GetParam();
    const std::string key = web::UrlEncode(word.word, true, true);
    const RawResponse raw =
        RawGet(market.Port(), kHosts.suggest + "/?key=" + key, {{"Host", HostOf(kHosts.suggest)}});
    const std::string contentType = testing::HeaderValue(raw.headers, "Content-Type").value_or("");
    // A GBK reply must name no charset and must not be valid UTF-8; a UTF-8 reply must name a
    // charset.
    EXPECT_EQ(contentType.find("charset") == std::string::npos, word.gbk) << contentType;
    EXPECT_EQ(web::IsValidUtf8(raw.body), !word.gbk);

    web::RegexObject regex;
    // BodyToUtf8 receives the reply's own Content-Type, so each case checks that decoding works
    // with or without a charset.
    regex.Execute(kSuggestionPattern, web::BodyToUtf8(raw.body, contentType), false, false, true);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 1; i <= regex.MatchCount(); ++i) {
        entries.emplace_back(regex.SubMatchText(i, 1), regex.SubMatchText(i, 2));
    }
    if (word.firstAndLast.empty()) {
        EXPECT_TRUE(entries.empty());
    } else {
        // At least five suggestions are required before the first and last are compared.
        ASSERT_GE(entries.size(), 5u);
        EXPECT_EQ(entries.front(), word.firstAndLast.front());
        EXPECT_EQ(entries.back(), word.firstAndLast.back());
    }

    const Page related = Get(market, kHosts.relational + "/relationalSearch?keyword=" + key);
    // Related words are fetched through Get and split on '*'. The case ending in a star expects no
    // empty item after the last star.
    EXPECT_EQ(web::SplitText(related.text, "*"), word.related);
}

// A word's beginning must get the same replies as the whole word, an ASCII word in capitals must
// match lower-case suggestions, and unknown or empty words must get none.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, WordServicesTest,
    ::testing::Values(
        WordCase{"GbkReply",
                 "手机壳",
                 true,
                 {{"2865412", "手机壳苹果15"}, {"0", "手机壳定制"}},
                 {"手机保护套", "手机膜", "手机支架", "苹果手机壳", "华为手机壳", "硅胶手机壳",
                  "透明手机壳", "磁吸手机壳"}},
        WordCase{"BeginningOfAWord",
                 "手机",
                 true,
                 {{"2865412", "手机壳苹果15"}, {"0", "手机壳定制"}},
                 {"手机保护套", "手机膜", "手机支架", "苹果手机壳", "华为手机壳", "硅胶手机壳",
                  "透明手机壳", "磁吸手机壳"}},
        WordCase{"Utf8Reply",
                 "充电宝",
                 false,
                 {{"3318790", "充电宝20000毫安"}, {"309127", "充电宝大容量"}},
                 {"移动电源", "无线充电宝", "磁吸充电宝", "迷你充电宝", "快充充电宝",
                  "充电宝自带线", "户外电源"}},
        WordCase{"RelatedEndingInAStar",
                 "连衣裙",
                 true,
                 {{"5120887", "连衣裙女夏"}, {"401256", "连衣裙中长款"}},
                 {"半身裙", "碎花裙", "法式连衣裙", "长裙", "吊带裙", "衬衫裙", "针织连衣裙"}},
        WordCase{"AsciiWord",
                 "USB Hub",
                 false,
                 {{"486120", "usb hub 3.0"}, {"45018", "usb hub 分线器"}},
                 {"usb扩展坞", "usb分线器", "typec扩展坞", "集线器", "usb3.0集线器", "hub转接头"}},
        WordCase{"UnknownWord", "雨伞", false, {}, {}}, WordCase{"EmptyWord", "", false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What scripts/run --demo relies on: the program's own client, pointed at the demo
// through http_proxy, reads the marketplace's addresses from it.
class ThroughTheProgramsClientTest : public ::testing::Test {
  protected:
    // The proxy is pointed at the demo's port, and both spellings of no_proxy are cleared so that
    // no host bypasses it.
    void SetUp() override {
        ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(market.Port())).c_str(), 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        // Made after the environment is set: a client takes its proxy route when it is made.
        client.emplace();
    }
    // Only http_proxy is restored; the cleared no_proxy variables stay unset.
    void TearDown() override { ::unsetenv("http_proxy"); }

    DemoMarket market;
    // The client is held in an optional so that it is constructed in SetUp, after the environment
    // is set, rather than together with the fixture.
    std::optional<web::HttpClient> client;
};

// Marketplace pages 5 and 6, fetched compressed, form user page 3, where the first documented
// product must stand at position 5 of 60.
TEST_F(ThroughTheProgramsClientTest, ReadsResultPagesAndSuggestions) {
    const std::string firstHalf = web::FetchPage(
        *client, SearchUrl("手机壳", SearchOrder::Relevance, 5), web::Compression::Offered);
    const std::string secondHalf = web::FetchPage(
        *client, SearchUrl("手机壳", SearchOrder::Relevance, 6), web::Compression::Offered);
    const std::vector<Row> rows = ParseRows(firstHalf + secondHalf, true);
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(FirstMatch(rows, MatchBy::Sku, "100012043978"), 5);

    const std::string suggestions =
        web::FetchPage(*client, kHosts.suggest + "/?key=" + web::UrlEncode("连衣裙", true, true));
    EXPECT_NE(suggestions.find("\"amount\":5120887,\"keyword\":\"连衣裙女夏\""), std::string::npos);
}

// Words that show the pages the marketplace sends instead of results.
struct KindCase {
    // The search word that makes the demo send a page of this kind.
    const char* word;
    ranking::PageKind kind;
};

// A failing case names itself.
inline void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.word;
}

class ServedKindTest : public ::testing::TestWithParam<KindCase> {
  protected:
    DemoMarket market;
};

TEST_P(ServedKindTest, TheSearchHostAnswersWithAPageOfThatKind) {
    Page page = Get(market, SearchUrl(GetParam().word, SearchOrder::Relevance, 1));
    ranking::FetchRecord fetch;
    fetch.status = page.status;
    // A 302 answer redirects to the passport host. The Location header is read from a raw request
    // carrying the search host's Host field.
    if (page.status == 302) {
        // A logged-out search goes to the passport host, which the demo also answers.
        const RawResponse redirect =
            RawGet(market.Port(), SearchUrl(GetParam().word, SearchOrder::Relevance, 1),
                   {{"Host", "search.jd.com"}});
        // The redirect target and the final status are recorded in the fetch record that
        // classifies the page.
        fetch.finalUrl = testing::HeaderValue(redirect.headers, "Location").value_or("");
        EXPECT_EQ(HostOf(fetch.finalUrl), "passport.jd.com");
        page = Get(market, fetch.finalUrl);
        fetch.status = page.status;
    }
    EXPECT_EQ(page.status, 200);
    // The page must hold no main products in its later markup, so it is classified as a page
    // without products.
    EXPECT_EQ(ranking::ReadLaterMarkup(page.text).mainCount, 0);
    // Kind names are compared instead of enum values, so a failure shows readable text.
    EXPECT_EQ(ranking::PageKindName(ranking::KindOfPageWithoutProducts(page.text, fetch)),
              ranking::PageKindName(GetParam().kind));
}

INSTANTIATE_TEST_SUITE_P(Demo, ServedKindTest,
                         ::testing::Values(KindCase{"登录", ranking::PageKind::SignIn},
                                           KindCase{"验证", ranking::PageKind::Verification},
                                           KindCase{"频繁", ranking::PageKind::RateLimit},
                                           KindCase{"脚本", ranking::PageKind::ScriptShell},
                                           KindCase{"雨伞", ranking::PageKind::NoResults}),
                         [](const auto& info) {
                             // Test names allow only letters, digits and underscores, so the
                             // hyphens in kind names are replaced.
                             std::string name(ranking::PageKindName(info.param.kind));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The ad word's page hides its products from the program's product pattern but lists them in the
// later markup, in the catalogue's relevance order for the ads keyword.
TEST(ServedKind, TheAdWordListsPhoneCasesInTheLaterMarkupWithAds) {
    DemoMarket market;
    const Page page = Get(market, SearchUrl("广告", SearchOrder::Relevance, 1));
    EXPECT_TRUE(ParseRows(page.text, true).empty());  // the product pattern finds none
    const ranking::LaterMarkupReading reading = ranking::ReadLaterMarkup(page.text);
    // Exactly one full search page of main products must be present in the later markup.
    ASSERT_EQ(reading.mainCount, Catalogue::kProductsPerSearchPage);
    const auto products = market.Products().SearchPage(kAdsShownFor, SearchOrder::Relevance, 1);
    int position = 0;
    for (const ranking::MarkupProduct& product : reading.products) {
        // Side products are skipped and not counted, so position indexes main products only.
        if (product.side) {
            continue;
        }
        const auto index = static_cast<std::size_t>(position++);
        EXPECT_EQ(product.sku, products[index].sku);
        // Main products at index 0, kAdEvery, 2 times kAdEvery and so on must be marked as ads,
        // and the others must not be.
        EXPECT_EQ(product.ad, index % kAdEvery == 0) << index;
        // The whole title is read, highlight and all, not only the brand before it.
        EXPECT_NE(product.title.find("手机壳"), std::string::npos) << product.title;
        // The title must not contain this text, so it must not run on past the product's own name.
        EXPECT_EQ(product.title.find("下单赠钢化膜"), std::string::npos) << product.title;
    }
}

}  // namespace
}  // namespace velmora::demo
