// When a tracked check's latest record should reach the seller unasked: a
// drop of some places, leaving the first pages, or failing again and again.
// Each fires once, at the check that crosses the line, not at every check
// after it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tracking/check_record.h"

namespace velmora::tracking {

// A tracked check's alert settings; 0 turns a rule off.
struct AlertRules {
    int dropPlaces = 10;     // the overall rank fell by this many places or more
    int leavesPages = 0;     // it left the first this-many pages
    int failuresInARow = 3;  // this many checks in a row failed

    friend bool operator==(const AlertRules&, const AlertRules&) = default;
};

enum class AlertKind { Dropped, LeftPages, FailingInARow };

struct Alert {
    AlertKind kind = AlertKind::Dropped;
    int64_t fromRank = 0;  // Dropped: the rank before and now
    int64_t toRank = 0;
    int pages = 0;     // LeftPages: the pages it left
    int failures = 0;  // FailingInARow: the failures in a row

    friend bool operator==(const Alert&, const Alert&) = default;
};

// The alerts the latest record of `history` (one tracked check's records,
// oldest first) sets off under `rules`.
std::vector<Alert> AlertsOf(const AlertRules& rules, std::span<const CheckRecord> history);

// "排名下降12位（53 → 65）", "跌出前3页", "连续3次检查失败".
std::string AlertText(const Alert& alert);
// The same for scripts and mail: "dropped 12 places (53 -> 65)", "left the
// first 3 pages", "failed 3 checks in a row".
std::string AlertTextEnglish(const Alert& alert);

}  // namespace velmora::tracking
