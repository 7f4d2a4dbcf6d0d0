// The check store: every completed rank check as a record, and the tracked
// checks, in one SQLite file that the window and a scheduled velmora-check
// write at the same time. Nothing here throws: a store that is locked,
// damaged, read-only or on a full disk answers with a status the caller shows,
// and the check that was being recorded goes on regardless. One CheckStore is
// used by one thread at a time; each program or thread that writes opens its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ranking/rank_request.h"
#include "tracking/alerts.h"
#include "tracking/check_record.h"

namespace velmora::tracking {

// The schema this build writes. A store with a higher version is opened read-only.
inline constexpr int kSchemaVersion = 5;

enum class StoreProblem {
    None,
    IsDirectory,  // the store's path names a folder
    CannotOpen,   // the file or its folder cannot be created or opened
    ReadOnly,     // opened, but nothing can be written
    NewerSchema,  // written by a later version: opened read-only
    Damaged,      // not a check store (garbage bytes, another program's database)
    Busy,         // another program held the store past the busy time-out
    DiskFull,     // the disk or the file system's quota is full
    Failed,       // any other SQLite failure; the detail says which
    NameTaken,    // a tracked check of that name exists already
    NoSuchName,   // no tracked check has that name
    EmptyName,    // a tracked check needs a name
};

// Stable machine names ("is-directory", "newer-schema"), never display text.
std::string_view StoreProblemName(StoreProblem problem);

struct StoreStatus {
    StoreProblem problem = StoreProblem::None;
    std::string detail;  // SQLite's message or the path, for a log or a tooltip

    bool ok() const { return problem == StoreProblem::None; }
};

template <typename T>
struct StoreResult {
    T value{};
    StoreStatus status;

    bool ok() const { return status.ok(); }
};

struct OpenOptions {
    // How long a write waits for another program's write to finish.
    int busyTimeoutMs = 5000;
    bool readOnly = false;
};

// Competitor SKUs a tracked check charts beside the seller's own product.
inline constexpr std::size_t kMaxCompetitors = 5;

// A check saved under a name, to be run again and again.
struct TrackedCheck {
    int64_t id = 0;
    std::string name;
    ranking::RankRequest request;
    AlertRules alerts;
    std::vector<std::string> competitors = {};  // SKUs, at most kMaxCompetitors

    friend bool operator==(const TrackedCheck&, const TrackedCheck&) = default;
};

// Which records to read; every condition given must hold. Records come in the
// order they were checked.
struct RecordFilter {
    // The records of the tracked check's series: every request with its
    // source, keyword or list address, order, match and condition, however
    // many pages it read (editing the pages keeps the history). From
    // whichever front end, unless `trackedRunsOnly`.
    std::optional<std::string> trackedName;
    // Only the tracked runs and the history imported into the chart: the
    // tracking tab leaves one-off queries out unless the seller asks.
    bool trackedRunsOnly = false;
    std::optional<int64_t> sinceUtc;  // at or after, UTC seconds
    std::optional<int64_t> untilUtc;  // before, UTC seconds

    static RecordFilter OfTracked(std::string name, bool trackedRunsOnly = false) {
        RecordFilter filter;
        filter.trackedName = std::move(name);
        filter.trackedRunsOnly = trackedRunsOnly;
        return filter;
    }
    static RecordFilter Between(std::optional<int64_t> since, std::optional<int64_t> until) {
        RecordFilter filter;
        filter.sinceUtc = since;
        filter.untilUtc = until;
        return filter;
    }
};

// Whether two requests chart as one series: the same source, keyword or list
// address, order, match and condition, whatever pages they read.
bool SameSeries(const ranking::RankRequest& a, const ranking::RankRequest& b);

// What the tracking list shows for one tracked check.
struct TrackedSummary {
    TrackedCheck check;
    std::optional<CheckRecord> last;       // the latest record
    std::optional<CheckRecord> lastFound;  // the latest found record before `last`
};

// Where a competitor stood at one check that listed it.
struct CompetitorPoint {
    CheckTime time;
    int64_t rank = 0;
    int32_t page = 0;
    int position = 0;
    bool ad = false;
    std::string title;  // as that check's page showed it

    friend bool operator==(const CompetitorPoint&, const CompetitorPoint&) = default;
};

struct CompetitorHistory {
    std::string sku;
    std::vector<CompetitorPoint> points;  // in the order checked

    friend bool operator==(const CompetitorHistory&, const CompetitorHistory&) = default;
};

class CheckStore;

struct OpenedStore {
    // Empty when the store could not be opened at all; otherwise possibly
    // read-only, with the status saying why.
    std::unique_ptr<CheckStore> store;
    StoreStatus status;
};

class CheckStore {
  public:
    // Opens or creates the store at `path`, creating missing folders, and
    // brings an older schema up to date. A damaged file is never written to.
    static OpenedStore Open(const std::filesystem::path& path, const OpenOptions& options = {});

    ~CheckStore();
    CheckStore(const CheckStore&) = delete;
    CheckStore& operator=(const CheckStore&) = delete;

    const std::filesystem::path& Path() const;
    bool ReadOnly() const;
    int SchemaVersion() const;
    // A number that changes whenever another connection (another program,
    // or another store object) commits a change; this one's own writes
    // leave it as it was. Cheap: nothing is read from the file.
    StoreResult<int64_t> DataVersion() const noexcept;

    // Adds one record in its own transaction; the record's id is ignored.
    StoreStatus Record(const CheckRecord& record) noexcept;
    // Adds all records in one transaction, or none. With `skipExisting`, a
    // record equal to one already stored (time, front end, request, outcome,
    // page, position, rank and link) is left out, so importing twice adds
    // nothing. The value is the number added.
    StoreResult<int> RecordAll(std::span<const CheckRecord> records,
                               bool skipExisting = false) noexcept;

    StoreResult<std::vector<CheckRecord>> Records(const RecordFilter& filter = {}) const noexcept;

    // The latest `count` records of the tracked check's series that listed
    // products, newest first, each with its list. `trackedRunsOnly` as in
    // RecordFilter.
    StoreResult<std::vector<CheckRecord>> LatestListed(std::string_view name, int count,
                                                       bool trackedRunsOnly = false) const noexcept;
    // Where each SKU stood at each check of the tracked check's series that
    // listed it: its best place, when a check listed it twice (an ad and
    // itself). In the order of `skus`.
    StoreResult<std::vector<CompetitorHistory>> CompetitorRanks(
        std::string_view name, std::span<const std::string> skus,
        bool trackedRunsOnly = false) const noexcept;

    StoreResult<TrackedCheck> AddTracked(std::string_view name,
                                         const ranking::RankRequest& request) noexcept;
    StoreStatus RenameTracked(std::string_view name, std::string_view newName) noexcept;
    // Gives the tracked check a new request; its chart then shows the new
    // request's records.
    StoreStatus EditTracked(std::string_view name, const ranking::RankRequest& request) noexcept;
    // When the tracked check `name` should alert the seller.
    StoreStatus SetTrackedAlerts(std::string_view name, const AlertRules& alerts) noexcept;
    // The competitor SKUs the tracked check `name` charts; at most
    // kMaxCompetitors, each of digits.
    StoreStatus SetTrackedCompetitors(std::string_view name,
                                      std::span<const std::string> skus) noexcept;
    // The records stay: they are checks that ran.
    StoreStatus RemoveTracked(std::string_view name) noexcept;
    StoreResult<TrackedCheck> FindTracked(std::string_view name) const noexcept;
    // In the order they were added.
    StoreResult<std::vector<TrackedCheck>> TrackedChecks() const noexcept;
    // `trackedRunsOnly` as in RecordFilter.
    StoreResult<std::vector<TrackedSummary>> TrackedSummaries(
        bool trackedRunsOnly = false) const noexcept;

    // The connection and its statements; defined beside the SQL.
    struct Impl;

  private:
    explicit CheckStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::tracking
