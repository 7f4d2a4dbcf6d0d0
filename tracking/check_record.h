// One completed rank check as the store keeps it: when, from which front end,
// the request, and what the check found. Kinds and reasons are kept as their
// stable names, so a kind a later engine adds needs no new column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/page_value.h"
#include "ranking/rank_request.h"

namespace velmora::tracking {

// A moment as UTC seconds since the epoch and the local offset then, so both
// the UTC and the wall-clock time the seller saw can be shown.
struct CheckTime {
    int64_t utcSeconds = 0;
    int32_t utcOffsetSeconds = 0;  // local time = UTC + offset

    int64_t LocalSeconds() const { return utcSeconds + utcOffsetSeconds; }
    friend bool operator==(const CheckTime&, const CheckTime&) = default;
};

// The current time with this machine's local offset.
CheckTime Now();

// "2024-05-01T01:02:03Z"
std::string IsoUtc(const CheckTime& time);
// "2024-05-01T09:02:03+08:00"
std::string IsoLocal(const CheckTime& time);

enum class FrontEnd {
    Window,   // the window's single-page query or walk
    Check,    // a velmora-check rank check
    Tracked,  // a run of the tracked checks, from the window or the command
    History,  // copied from the window's text history lines
};

std::string_view FrontEndName(FrontEnd frontEnd);
std::optional<FrontEnd> FrontEndFromName(std::string_view name);

// Stable names of the request's choices, as stored and exported.
std::string_view SourceName(ranking::RankSource source);
std::string_view OrderName(ranking::SearchOrder order);
std::string_view MatchName(ranking::MatchKind match);
std::string_view ModeName(ranking::RankMode mode);
std::optional<ranking::RankSource> SourceFromName(std::string_view name);
std::optional<ranking::SearchOrder> OrderFromName(std::string_view name);
std::optional<ranking::MatchKind> MatchFromName(std::string_view name);
std::optional<ranking::RankMode> ModeFromName(std::string_view name);
std::optional<ranking::Outcome> OutcomeFromName(std::string_view name);

struct CheckRecord {
    int64_t id = 0;  // given by the store; 0 for a record not stored yet
    CheckTime time;
    FrontEnd frontEnd = FrontEnd::Window;
    ranking::RankRequest request;

    ranking::Outcome outcome = ranking::Outcome::NotFound;
    int32_t page = 0;  // the page read last (for a found product, its page)
    std::string pageText;
    int position = 0;
    int64_t overallRank = 0;
    int pageProducts = 0;
    int pagesRead = 0;
    std::string title;
    std::string link;
    std::optional<bool> ad;  // unknown where the page does not mark ads
    std::string kind;        // PageKindName of the page read last
    std::string reason;      // FailureReasonName; empty when none
    // The engine that read the pages: "http", "builtin" or "chromium";
    // empty where not known (records from before it was kept, imports).
    std::string engine;
    // Every product of the pages read, written with the record; reading
    // records leaves it empty (CheckStore::ListedOf reads it), as the
    // chart and the list need only the seller's own product.
    std::vector<ranking::ListedProduct> listed;

    friend bool operator==(const CheckRecord&, const CheckRecord&) = default;
};

// The record of a check that has just completed.
CheckRecord MakeRecord(const ranking::RankRequest& request, const ranking::RankOutcome& outcome,
                       FrontEnd frontEnd, const CheckTime& time,
                       std::optional<bool> ad = std::nullopt);

// The ad mark as far as the outcome tells it: whether the found product was
// an ad; unknown for a check that found nothing.
std::optional<bool> FoundAd(const ranking::RankOutcome& outcome);

// The record of a check that has just completed, with the time now and the
// ad mark FoundAd gives.
CheckRecord RecordNow(const ranking::RankRequest& request, const ranking::RankOutcome& outcome,
                      FrontEnd frontEnd);

// Pages the request asks for: the walk's count, or 1 for a single page.
int32_t PagesAsked(const ranking::RankRequest& request);

}  // namespace velmora::tracking
