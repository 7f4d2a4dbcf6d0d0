/*
 * Decides which alerts the newest record of one check's history sets off. The three rules are a
 * rank drop measured by ChangeOfHistory, a first answer outside the watched pages after one
 * inside, and a run of failures of exactly the set length. Each rule looks back only as far as it
 * needs. AlertText and AlertTextEnglish turn one Alert into its Chinese or English line.
 */
#include "tracking/alerts.h"

#include "tracking/rank_change.h"

namespace velmora::tracking {
namespace {

using ranking::Outcome;

// Whether a record answered where the product stands: found, or not found
// within the pages asked. Failed and stopped checks say nothing about it.
bool Answered(const CheckRecord& record) {
    return record.outcome == Outcome::Found || record.outcome == Outcome::NotFound;
}

bool WithinPages(const CheckRecord& record, int pages) {
    return record.outcome == Outcome::Found && record.page >= 1 && record.page <= pages;
}

}  // namespace

std::vector<Alert> AlertsOf(const AlertRules& rules, std::span<const CheckRecord> history) {
    std::vector<Alert> alerts;
    if (history.empty()) {
        return alerts;
    }
    const CheckRecord& latest = history.back();
    // A drop counts at or above the setting. With dropPlaces 10, a change from 53 to 65 is 12
    // places down, so the alert records 53 and 65.
    if (rules.dropPlaces > 0) {
        const RankChange change = ChangeOfHistory(history);
        if (change.kind == ChangeKind::Down && change.places >= rules.dropPlaces) {
            alerts.push_back(
                {AlertKind::Dropped, latest.overallRank - change.places, latest.overallRank, 0, 0});
        }
    }
    if (rules.leavesPages > 0 && Answered(latest) && !WithinPages(latest, rules.leavesPages)) {
        // Only the check that crossed the line: the answer before it was inside.
        for (auto it = history.rbegin() + 1; it != history.rend(); ++it) {
            if (Answered(*it)) {
                if (WithinPages(*it, rules.leavesPages)) {
                    alerts.push_back({AlertKind::LeftPages, 0, 0, rules.leavesPages, 0});
                }
                break;
            }
        }
    }
    if (rules.failuresInARow > 0 && latest.outcome == Outcome::Failed) {
        int failures = 0;
        for (auto it = history.rbegin(); it != history.rend() && it->outcome == Outcome::Failed;
             ++it) {
            ++failures;
        }
        // Equality, not at least: with a setting of 3, only the third failure in a row alerts, and
        // a run restarts after any record that did not fail.
        if (failures == rules.failuresInARow) {
            alerts.push_back({AlertKind::FailingInARow, 0, 0, 0, failures});
        }
    }
    return alerts;
}

std::string AlertText(const Alert& alert) {
    switch (alert.kind) {
        case AlertKind::Dropped:
            // toRank - fromRank is the places dropped, as in 65 - 53 = 12.
            return "排名下降" + std::to_string(alert.toRank - alert.fromRank) + "位（" +
                   std::to_string(alert.fromRank) + " → " + std::to_string(alert.toRank) + "）";
        case AlertKind::LeftPages:
            return "跌出前" + std::to_string(alert.pages) + "页";
        case AlertKind::FailingInARow:
            return "连续" + std::to_string(alert.failures) + "次检查失败";
    }
    return {};
}

std::string AlertTextEnglish(const Alert& alert) {
    switch (alert.kind) {
        case AlertKind::Dropped:
            return "dropped " + std::to_string(alert.toRank - alert.fromRank) + " places (" +
                   std::to_string(alert.fromRank) + " -> " + std::to_string(alert.toRank) + ")";
        case AlertKind::LeftPages:
            return "left the first " + std::to_string(alert.pages) + " pages";
        case AlertKind::FailingInARow:
            return "failed " + std::to_string(alert.failures) + " checks in a row";
    }
    return {};
}

}  // namespace velmora::tracking
