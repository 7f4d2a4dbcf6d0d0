// The check store at the size five years of daily checks of 50 tracked
// products reach (91,300 records): recording one more check, opening the
// tracking list and charting a check, charting every check, the file's size,
// and the CSV export of everything. All figures are wall-clock time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tracking/chart_model.h"
#include "tracking/check_store.h"
#include "tracking/record_export.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora::tracking;
using velmora::ranking::Outcome;

constexpr int kTracked = 50;
constexpr int kDays = 5 * 365 + 1;
constexpr int64_t kFirstDay = 1577836800;  // 2020-01-01T00:00:00Z

velmora::ranking::RankRequest RequestOf(int product) {
    velmora::ranking::RankRequest request;
    request.keyword = "磁吸手机壳 款式" + std::to_string(product);
    request.match = velmora::ranking::MatchKind::Sku;
    request.condition = std::to_string(100012043000 + product);
    request.mode = velmora::ranking::RankMode::Walk;
    request.pageCount = 10;
    return request;
}

// One day's check of one product: mostly found, drifting over the pages;
// now and then not found within the pages or failed.
CheckRecord DailyCheck(int product, int day) {
    CheckRecord record;
    record.time = CheckTime{kFirstDay + int64_t{day} * 86400 + 7 * 3600 + product * 20, 8 * 3600};
    record.frontEnd = FrontEnd::Tracked;
    record.request = RequestOf(product);
    record.pageProducts = 60;
    record.kind = "products";
    const int roll = (day * 31 + product * 17) % 100;
    if (roll < 4) {
        record.outcome = Outcome::NotFound;
        record.page = 10;
        record.pagesRead = 10;
    } else if (roll < 6) {
        record.outcome = Outcome::Failed;
        record.page = 1 + roll % 3;
        record.pagesRead = record.page;
        record.pageProducts = 0;
        record.kind = "failed";
        record.reason = "timeout";
    } else {
        record.outcome = Outcome::Found;
        record.overallRank = 1 + (day * 7 + product * 13) % 300;
        record.page = static_cast<int32_t>((record.overallRank - 1) / 60 + 1);
        record.position = static_cast<int>((record.overallRank - 1) % 60 + 1);
        record.pagesRead = record.page;
        // The seller rewrites the title about once a quarter.
        record.title = "【新品】磁吸手机壳 适用于 iPhone 15 Pro 全包防摔 透明磨砂 款式" +
                       std::to_string(product) + " 第" + std::to_string(day / 90) + "版";
        record.link = "https://item.jd.com/" + std::to_string(100012043000 + product) + ".html";
        record.ad = roll % 10 == 0;
    }
    record.pageText = std::to_string(record.page);
    return record;
}

// The populated store, made once per run in a scratch folder; recording
// goes to a copy, so every other figure is for exactly the five years.
struct Population {
    Population() {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        path = folder / "checks.sqlite3";
        {
            auto store = CheckStore::Open(path).store;
            for (int product = 0; product < kTracked; ++product) {
                store->AddTracked("跟踪 " + std::to_string(product), RequestOf(product));
                std::vector<CheckRecord> records;
                for (int day = 0; day < kDays; ++day) {
                    records.push_back(DailyCheck(product, day));
                }
                store->RecordAll(records);
            }
        }
        // Closing the last connection folded the log into the file.
        bytes = StoreBytes();
        recordingPath = folder / "recording.sqlite3";
        fs::copy_file(path, recordingPath);
    }
    ~Population() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    int64_t StoreBytes() const {
        int64_t bytes = 0;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code error;
            const auto size = fs::file_size(path.string() + suffix, error);
            bytes += error ? 0 : static_cast<int64_t>(size);
        }
        return bytes;
    }
    fs::path folder;
    fs::path path;
    fs::path recordingPath;
    int64_t bytes = 0;
};

// Wall-clock time, and the fastest and slowest repetition beside the median.
void Figures(benchmark::internal::Benchmark* benchmark) {
    benchmark->UseRealTime()
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) {
            return *std::max_element(v.begin(), v.end());
        });
}

Population& Populated() {
    static Population population;
    return population;
}

void RecordOneCheck(benchmark::State& state) {
    auto store = CheckStore::Open(Populated().recordingPath).store;
    int day = kDays;
    for (auto _ : state) {
        const StoreStatus status = store->Record(DailyCheck(day % kTracked, day));
        if (!status.ok()) {
            state.SkipWithError(status.detail.c_str());
        }
        ++day;
    }
}
BENCHMARK(RecordOneCheck)->Apply(Figures)->Unit(benchmark::kMicrosecond);

// What the tracking tab does when first shown: open the store, list the
// tracked checks with their last and last found records, and chart one.
void OpenListAndChartOneTracked(benchmark::State& state) {
    const Population& population = Populated();
    std::size_t points = 0;
    for (auto _ : state) {
        auto store = CheckStore::Open(population.path).store;
        const auto summaries = store->TrackedSummaries();
        const auto history = store->Records(RecordFilter::OfTracked(summaries.value[0].check.name));
        const ChartModel model = BuildChartModel(history.value);
        points = model.runs.size();
        benchmark::DoNotOptimize(model);
    }
    state.counters["store_bytes"] = static_cast<double>(population.bytes);
    state.counters["runs"] = static_cast<double>(points);
}
BENCHMARK(OpenListAndChartOneTracked)->Apply(Figures)->Unit(benchmark::kMillisecond);

// Every record of the five years read into memory at once.
void LoadEveryRecord(benchmark::State& state) {
    auto store = CheckStore::Open(Populated().path).store;
    std::size_t records = 0;
    for (auto _ : state) {
        const auto all = store->Records();
        records = all.value.size();
        benchmark::DoNotOptimize(all);
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(LoadEveryRecord)->Apply(Figures)->Unit(benchmark::kMillisecond);

// Each tracked check's records loaded and charted in turn.
void ChartEveryTracked(benchmark::State& state) {
    auto store = CheckStore::Open(Populated().path).store;
    std::size_t records = 0;
    for (auto _ : state) {
        records = 0;
        for (int product = 0; product < kTracked; ++product) {
            const auto history =
                store->Records(RecordFilter::OfTracked("跟踪 " + std::to_string(product)));
            records += history.value.size();
            benchmark::DoNotOptimize(BuildChartModel(history.value));
        }
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(ChartEveryTracked)->Apply(Figures)->Unit(benchmark::kMillisecond);

void CsvExportOfEverything(benchmark::State& state) {
    auto store = CheckStore::Open(Populated().path).store;
    const fs::path file = Populated().folder / "export.csv";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto all = store->Records();
        const std::string csv = RenderRecords(all.value, RecordFormat::Csv);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
        bytes = csv.size();
    }
    state.counters["csv_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(CsvExportOfEverything)->Apply(Figures)->Unit(benchmark::kMillisecond);

}  // namespace
