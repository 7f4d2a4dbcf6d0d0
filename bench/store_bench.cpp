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

#include "bench/daily_checks.h"
#include "tracking/chart_model.h"
#include "tracking/check_store.h"
#include "tracking/record_export.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora::tracking;
using velmora::bench::DailyCheck;
using velmora::bench::kTracked;
using velmora::bench::RequestOf;

constexpr int kDays = 5 * 365 + 1;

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

// A check with the whole list of every page it read: the store's growth per
// check (file bytes after a checkpoint, over the checks added) and the time
// to record one. The argument is the pages read; a daily check of a product
// on page 3 reads three pages of 60.
void RecordOneCheckWithItsLists(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    std::string pattern = (fs::temp_directory_path() / "velmora-growth-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    const fs::path path = folder / "growth.sqlite3";
    fs::copy_file(Populated().recordingPath, path);
    const auto sizeOf = [&path] {
        std::error_code error;
        int64_t bytes = 0;
        for (const char* suffix : {"", "-wal"}) {
            const auto size = fs::file_size(path.string() + suffix, error);
            bytes += error ? 0 : static_cast<int64_t>(size);
        }
        return bytes;
    };
    const int64_t before = sizeOf();
    int64_t added = 0;
    {
        auto store = CheckStore::Open(path).store;
        int day = kDays;
        for (auto _ : state) {
            state.PauseTiming();
            CheckRecord record = DailyCheck(day % kTracked, day);
            record.outcome = velmora::ranking::Outcome::Found;
            record.overallRank = int64_t{pages - 1} * 60 + 5;
            record.page = pages;
            record.position = 5;
            record.pagesRead = pages;
            velmora::bench::ListPages(record, day % kTracked, day);
            state.ResumeTiming();
            if (const StoreStatus status = store->Record(record); !status.ok()) {
                state.SkipWithError(status.detail.c_str());
            }
            ++added;
            ++day;
        }
    }
    // Closing the connection folded the log into the file.
    state.counters["bytes_per_check"] =
        added > 0 ? static_cast<double>(sizeOf() - before) / static_cast<double>(added) : 0;
    state.counters["products_per_check"] = pages * 60.0;
    std::error_code error;
    fs::remove_all(folder, error);
}
BENCHMARK(RecordOneCheckWithItsLists)
    ->Arg(1)
    ->Arg(3)
    ->Arg(10)
    ->Iterations(300)
    ->Apply(Figures)
    ->Unit(benchmark::kMicrosecond);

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
