/*
 * Builds the pages the benchmarks parse: a list of fake products is rendered by the marketplace
 * double as a CRLF search result page, then script and picture filler is put in front of it until
 * the whole is about 357 KB. UserPage joins two such pages once and keeps them for the rest of the
 * process.
 */
#include "bench/sample_pages.h"

#include <vector>

#include "marketplace_double/fake_pages.h"

namespace velmora::bench {

std::string MarketplacePage(int products, int firstSku) {
    std::vector<testing::FakeProduct> list;
    for (int i = 0; i < products; ++i) {
        // SKUs are spaced 7919 apart, so with firstSku 0 the second product is 100012043978 + 7919
        // = 100012051897, and a page started at 30 never repeats one.
        const std::string sku = std::to_string(100012043978LL + firstSku + i * 7919);
        list.push_back({sku,
                        "\n\t\t\t\t<em>华为 <font class=\"skcolor_ljg\">手机壳</font> "
                        "Mate60 全包防摔\t硅胶 " +
                            sku + "</em>\n\t\t\t\t<i class=\"promo-words\">限时优惠</i>",
                        "", "1299.00"});
    }
    testing::PageStyle style;
    style.crlf = true;
    std::string html = testing::SearchResultPage(list, style);
    std::string filler;
    // Whole filler blocks are added until the total reaches the target, so it may go slightly
    // over; a page already that large gets none.
    while (html.size() + filler.size() < 357 * 1024) {
        filler +=
            "<script>var pageConfig={\"product\":{\"skuid\":\"1\",\"name\":\"x\"}};"
            "window.__data=[1,2,3,4,5,6,7,8,9,0];</script>\r\n"
            "<div class=\"p-img\"><a href=\"//item.jd.com/1.html\"><img "
            "src=\"//img10.360buyimg.com/n7/a.jpg\"></a></div>\r\n";
    }
    // The products come last, so a scan must get through all the filler before it finds the first
    // one.
    return filler + html;
}

const std::string& UserPage() {
    // Built on the first call only, so each benchmark that uses it reads the same bytes without
    // paying to build them.
    static const std::string page = MarketplacePage(30, 0) + MarketplacePage(30, 30);
    return page;
}

}  // namespace velmora::bench
