// Product extraction from a realistic result page: the pattern engine against
// the hand-written scan that is the physical limit for the job.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/hand_scan.h"
#include "bench/sample_pages.h"
#include "marketplace_double/fake_pages.h"
#include "ranking/keyword/result_page.h"
#include "ranking/reading/later_markup.h"
#include "web/codec.h"
#include "web/regex_object.h"

namespace {

const std::string kProductPattern(velmora::ranking::kProductPattern);

const std::string& RealisticPage() {
    static const std::string page = velmora::bench::MarketplacePage(60, 0);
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

// What follows finding the products, the same for every way of finding them:
// look for the seller's product (absent, so every title is compared) and
// build the list rows.
void MatchAndBuildRows(benchmark::State& state,
                       const std::vector<velmora::ranking::ResultRow>& rows) {
    int found = 0;
    std::size_t cells = 0;
    for (const auto& row : rows) {
        if (found == 0 &&
            velmora::ranking::ProductMatches(row, velmora::ranking::MatchKind::Title, "不在页上")) {
            found = row.position;
        }
        cells += velmora::ranking::RowCells(row).size();
    }
    benchmark::DoNotOptimize(cells);
    if (rows.size() != 60 || found != 0) {
        state.SkipWithError("wrong products");
    }
}

// What a query does with one fetched user page: validate the text, find the
// products, clean titles and links, look for the seller's product (absent
// here, so every product is compared) and build the list rows. A walk keeps
// one pattern object for all its pages, as here.
void UserPagePipeline(benchmark::State& state) {
    const std::string& page = velmora::bench::UserPage();
    velmora::web::RegexObject re;
    for (auto _ : state) {
        const auto rows = velmora::ranking::ParseProducts(re, page);
        MatchAndBuildRows(state, rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["page_KB"] = static_cast<double>(page.size()) / 1024.0;
}
BENCHMARK(UserPagePipeline)->Unit(benchmark::kMicrosecond);

void UserPageHandScan(benchmark::State& state) {
    const std::string& page = velmora::bench::UserPage();
    for (auto _ : state) {
        const auto products = velmora::bench::ScanProducts(page);
        benchmark::DoNotOptimize(products.data());
        if (products.size() != 60) {
            state.SkipWithError("wrong product count");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(UserPageHandScan)->Unit(benchmark::kMicrosecond);

// The hand scan doing the pipeline's whole work: the same product fields,
// TAB removal and tag stripping by the program's own routines, the match and
// the list rows, so the two differ only in how the products are found.
void UserPageHandScanSameWork(benchmark::State& state) {
    const std::string& page = velmora::bench::UserPage();
    for (auto _ : state) {
        const auto products = velmora::bench::ScanProducts(page);
        std::vector<velmora::ranking::ResultRow> rows;
        rows.reserve(products.size());
        int position = 0;
        for (const auto& product : products) {
            const std::string title =
                velmora::ranking::ReplaceChain(product.titleMarkup, {{"\t", ""}});
            rows.push_back({++position, velmora::web::StripTags(title),
                            velmora::web::StripTags(product.link)});
        }
        MatchAndBuildRows(state, rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(UserPageHandScanSameWork)->Unit(benchmark::kMicrosecond);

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

// The later markup's reading of a page in that markup: 60 items, 10 of them ads.
void LaterMarkupReading(benchmark::State& state) {
    std::vector<velmora::testing::FakeProduct> products;
    for (int i = 0; i < 60; ++i) {
        velmora::testing::FakeProduct product{
            std::to_string(100012043000 + i),
            "华为 Mate 60 <font class=\"skcolor_ljg\">手机壳</font> " + std::to_string(i)};
        product.ad = i % 6 == 0;
        products.push_back(product);
    }
    const std::string page = velmora::testing::LaterMarkupPage(products, {.crlf = true});
    for (auto _ : state) {
        const auto reading = velmora::ranking::ReadLaterMarkup(page);
        benchmark::DoNotOptimize(reading.products.data());
        if (reading.mainCount != 60) {
            state.SkipWithError("wrong product count");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["page_KB"] = static_cast<double>(page.size()) / 1024.0;
}
BENCHMARK(LaterMarkupReading)->Unit(benchmark::kMicrosecond);

// Broken markup the scan must not slow down on: quotes that never close, tags
// without an end and items that never close, each repeated over a page.
void LaterMarkupOnBrokenMarkup(benchmark::State& state) {
    std::string page;
    while (page.size() < 357 * 1024) {
        page +=
            "<li data-sku=\"1\" class=\"gl-item\"><div class=\"p-name\"><a href=\"x\"><em t=\"" +
            std::string(200, '<') + "<a b='";
    }
    for (auto _ : state) {
        const auto reading = velmora::ranking::ReadLaterMarkup(page);
        benchmark::DoNotOptimize(reading.mainCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(LaterMarkupOnBrokenMarkup)->Unit(benchmark::kMicrosecond);

}  // namespace
