// Product extraction from a realistic result page: the pattern engine against
// the hand-written scan that is the physical limit for the job.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/hand_scan.h"
#include "tests/support/fake_pages.h"
#include "web/regex_object.h"

namespace {

const std::string kProductPattern =
    R"re(<div class="p-name">[\s\S]*?<a[\s\S]*?href="([\s\S]*?)"[\s\S]*?>([\s\S]*?)</a>)re";

// 60 products and the bulk of a real page (scripts, styles, pictures) around them.
const std::string& RealisticPage() {
    static const std::string page = [] {
        std::vector<velmora::testing::FakeProduct> products;
        for (int i = 0; i < 60; ++i) {
            const std::string sku = std::to_string(100012043978 + i * 7919);
            products.push_back({sku,
                                "\n\t\t\t\t<em>华为 <font class=\"skcolor_ljg\">手机壳</font> "
                                "Mate60 全包防摔\t硅胶 " +
                                    sku + "</em>\n\t\t\t\t<i class=\"promo-words\">限时优惠</i>",
                                "", "1299.00"});
        }
        std::string html = velmora::testing::SearchResultPage(products, {true, false, "utf-8"});
        std::string filler;
        while (html.size() + filler.size() < 357 * 1024) {
            filler +=
                "<script>var pageConfig={\"product\":{\"skuid\":\"1\",\"name\":\"x\"}};"
                "window.__data=[1,2,3,4,5,6,7,8,9,0];</script>\r\n"
                "<div class=\"p-img\"><a href=\"//item.jd.com/1.html\"><img "
                "src=\"//img10.360buyimg.com/n7/a.jpg\"></a></div>\r\n";
        }
        return filler + html;
    }();
    return page;
}

void PatternExtraction(benchmark::State& state) {
    const std::string& page = RealisticPage();
    for (auto _ : state) {
        velmora::web::RegexObject re;
        re.Execute(kProductPattern, page);
        std::size_t bytes = 0;
        for (int i = 1; i <= re.MatchCount(); ++i) {
            bytes += velmora::web::StripTags(re.SubMatchText(i, 1)).size();
            bytes += velmora::web::StripTags(re.SubMatchText(i, 2)).size();
        }
        benchmark::DoNotOptimize(bytes);
        if (re.MatchCount() != 60) {
            state.SkipWithError("wrong product count");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["page_KB"] = static_cast<double>(page.size()) / 1024.0;
}
BENCHMARK(PatternExtraction)->Unit(benchmark::kMicrosecond);

void HandScanExtraction(benchmark::State& state) {
    const std::string& page = RealisticPage();
    for (auto _ : state) {
        const auto products = velmora::bench::ScanProducts(page);
        std::size_t bytes = 0;
        for (const auto& p : products) {
            bytes += velmora::web::StripTags(p.link).size();
            bytes += velmora::web::StripTags(p.titleMarkup).size();
        }
        benchmark::DoNotOptimize(bytes);
        if (products.size() != 60) {
            state.SkipWithError("wrong product count");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(HandScanExtraction)->Unit(benchmark::kMicrosecond);

// Many name blocks and no closing anchor: must stay linear.
void PatternOnUnterminatedBlocks(benchmark::State& state) {
    std::string page;
    while (page.size() < 357 * 1024) {
        page += "<div class=\"p-name\"><a href=\"//item.jd.com/1.html\">" + std::string(5000, 'y');
    }
    for (auto _ : state) {
        velmora::web::RegexObject re;
        re.Execute(kProductPattern, page);
        benchmark::DoNotOptimize(re.MatchCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(PatternOnUnterminatedBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
