// A keyword walk against a fake marketplace on loopback: what each user page
// costs the walking thread, how many connections a walk opens, and how little
// CPU the pacing pauses take.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <memory>

#include "app/rank_tabs/keyword_tab.h"
#include "bench/sample_pages.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"
#include "tests/support/clicked_query.h"
#include "tests/support/fake_controls.h"
#include "ui/control_names.h"
#include "ui/query_context.h"
#include "web/http_client.h"

namespace {

// Counts only the calling thread's CPU, so work done on other threads of the process is left out
// of the walk's figure.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB; it is the process's peak so
// far, not this benchmark's alone.
double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A loopback marketplace serving one gzip-encoded page of 30 products at /Search, with the
// controls' search host pointed at it and the keyword and condition boxes filled.
struct WalkWorld {
    WalkWorld() {
        // Every marketplace page is a full page of products, none of them the seller's.
        market.Serve("/Search",
                     velmora::testing::Encoded(
                         velmora::testing::HtmlReply(velmora::bench::MarketplacePage(30, 0)),
                         velmora::testing::Coding::Gzip));
        velmora::web::MarketplaceHosts hosts;
        hosts.search = market.BaseUrl();
        window = std::make_shared<velmora::testing::FakeControls>(hosts);
        context = std::make_shared<velmora::ui::QueryContext>(window, hosts);
        context->Session().SetHttpClient(std::make_shared<velmora::web::HttpClient>());
        window->Put(velmora::ui::control::kSearchKeywordBox, "手机壳");
        window->Put(velmora::ui::control::kSearchConditionBox, "不在页上");
    }
    velmora::testing::FakeMarketplace market;
    std::shared_ptr<velmora::testing::FakeControls> window;
    std::shared_ptr<velmora::ui::QueryContext> context;
};

void KeywordWalk50PagesNoPauses(benchmark::State& state) {
    WalkWorld world;
    // A pause that returns at once, so the figures are the walk's own work and never the pacing
    // waits.
    world.context->Session().SetPause([](int64_t) { return true; });
    world.window->Put(velmora::ui::control::kSearchWalkPagesBox, "50");
    double cpu = 0;
    for (auto _ : state) {
        // A fresh client per walk, so its connections count for this walk alone.
        world.context->Session().SetHttpClient(std::make_shared<velmora::web::HttpClient>());
        const double start = ThreadCpuSeconds();
        velmora::app::RunKeywordWalk(*world.context);
        cpu += ThreadCpuSeconds() - start;
    }
    // Each iteration walks 50 user pages, so two iterations give 100 pages for the CPU and wall
    // figures.
    const double pages = 50.0 * static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_user_page"] = cpu * 1e3 / pages;
    // Marked as a rate and inverted, the counter becomes elapsed time divided by pages, the time
    // per user page.
    state.counters["wall_ms_per_user_page"] =
        benchmark::Counter(pages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The marketplace's count covers every iteration, so dividing by the iterations gives the
    // average per walk.
    state.counters["connections_per_walk"] =
        world.market.ConnectionCount() / static_cast<double>(state.iterations());
    state.counters["peak_MiB"] = PeakMemoryMiB();
}
BENCHMARK(KeywordWalk50PagesNoPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Keeps the session's own pause, so the walk really waits between pages.
void KeywordWalk10PagesRealPauses(benchmark::State& state) {
    WalkWorld world;
    world.window->Put(velmora::ui::control::kSearchWalkPagesBox, "10");
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        velmora::app::RunKeywordWalk(*world.context);
        // Thread CPU rather than wall time, so the time spent asleep in the pauses does not count;
        // one iteration sets the counter once.
        state.counters["walk_cpu_ms"] = (ThreadCpuSeconds() - start) * 1e3;
    }
}
BENCHMARK(KeywordWalk10PagesRealPauses)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
