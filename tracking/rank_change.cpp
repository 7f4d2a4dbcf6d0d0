/*
 * Compares a series' latest check with the last earlier check that found the product, then turns
 * the result into change-column text. ChangeOfHistory finds that earlier record for
 * ChangeAgainstLastFound, and ChangeText formats the RankChange.
 */
#include "tracking/rank_change.h"

namespace velmora::tracking {

RankChange ChangeAgainstLastFound(const CheckRecord* latest, const CheckRecord* lastFound) {
    if (latest == nullptr) {
        return {};
    }
    // A failed or stopped check says nothing of the rank; NotFound counts as Lost only after an
    // earlier find.
    switch (latest->outcome) {
        case ranking::Outcome::Failed:
        case ranking::Outcome::Stopped:
            return {ChangeKind::Uncertain, 0};
        case ranking::Outcome::NotFound:
            return {lastFound != nullptr ? ChangeKind::Lost : ChangeKind::None, 0};
        case ranking::Outcome::Found:
            break;
    }
    if (lastFound == nullptr) {
        return {ChangeKind::New, 0};
    }
    // A smaller rank is better, so last found at 12 and now at 9 gives Up 3.
    const int64_t gained = lastFound->overallRank - latest->overallRank;
    if (gained > 0) {
        return {ChangeKind::Up, gained};
    }
    if (gained < 0) {
        return {ChangeKind::Down, -gained};
    }
    return {ChangeKind::Same, 0};
}

RankChange ChangeOfHistory(std::span<const CheckRecord> history) {
    if (history.empty()) {
        return {};
    }
    const CheckRecord& latest = history.back();
    // Starts one before the latest, so the latest is never its own comparison; records that did
    // not find the product are stepped over.
    for (auto it = history.rbegin() + 1; it != history.rend(); ++it) {
        if (it->outcome == ranking::Outcome::Found) {
            return ChangeAgainstLastFound(&latest, &*it);
        }
    }
    return ChangeAgainstLastFound(&latest, nullptr);
}

std::string ChangeText(const RankChange& change) {
    switch (change.kind) {
        case ChangeKind::Up:
            return "↑" + std::to_string(change.places);
        case ChangeKind::Down:
            return "↓" + std::to_string(change.places);
        case ChangeKind::Same:
            return "=";
        case ChangeKind::New:
            return "new";
        case ChangeKind::Lost:
            return "lost";
        case ChangeKind::None:
        case ChangeKind::Uncertain:
            break;
    }
    return "";
}

}  // namespace velmora::tracking
