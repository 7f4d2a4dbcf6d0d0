// The tracking list's change column: how the latest check compares with the
// last check before it that found the product.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tracking/check_record.h"

namespace velmora::tracking {

enum class ChangeKind {
    None,       // nothing to compare: no record, or never found
    Up,         // a better (smaller) overall rank than last found
    Down,       // a worse rank
    Same,       // the same rank
    New,        // found, and never found before
    Lost,       // not found within the pages asked, after being found
    Uncertain,  // the latest check failed or was stopped: it says nothing about the rank
};

struct RankChange {
    ChangeKind kind = ChangeKind::None;
    int64_t places = 0;  // for Up and Down, always positive

    friend bool operator==(const RankChange&, const RankChange&) = default;
};

// `latest` against `lastFound`, the latest found record before it (either may be null).
RankChange ChangeAgainstLastFound(const CheckRecord* latest, const CheckRecord* lastFound);

// The same for a history in the order checked.
RankChange ChangeOfHistory(std::span<const CheckRecord> history);

// "↑3", "↓12", "=", "new", "lost"; empty for None and Uncertain.
std::string ChangeText(const RankChange& change);

}  // namespace velmora::tracking
