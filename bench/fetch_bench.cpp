// What one page fetch and one pacing pause cost: requests per second and CPU
// time per request on loopback, and the CPU time of a worker's pause.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/replies.h"
#include "web/http_client.h"
#include "web/pause.h"

namespace {

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void FetchGzipPage(benchmark::State& state) {
    velmora::testing::FakeMarketplace server;
    std::string page;
    while (page.size() < 300 * 1024) {
        page += velmora::testing::SearchResultPage(
            {{"100012043978", "<em>手机壳</em> 全包防摔", "", "59.00"}});
    }
    server.Serve("/Search", velmora::testing::Encoded(velmora::testing::HtmlReply(page),
                                                      velmora::testing::Coding::Gzip));
    velmora::web::HttpClient client;
    const std::string url = server.BaseUrl() + "/Search?keyword=a&enc=utf-8&page=1";
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) {
        const std::string body =
            velmora::web::FetchPage(client, url, velmora::web::Compression::Offered);
        if (body.size() != page.size()) {
            state.SkipWithError("page did not arrive whole");
        }
    }
    state.counters["client_cpu_us_per_request"] =
        (ThreadCpuSeconds() - cpuStart) * 1e6 / static_cast<double>(state.iterations());
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["connections"] = server.ConnectionCount();
}
BENCHMARK(FetchGzipPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void WorkerPause1500ms(benchmark::State& state) {
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        velmora::web::Pause(1500);
        state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1e3;
    }
}
BENCHMARK(WorkerPause1500ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
