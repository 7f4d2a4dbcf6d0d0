/*
 * Turns finished rank checks into CheckRecords and names every stored enum by a fixed text. Each
 * enum has a constexpr table of value and name pairs, and NameOf and FromName scan it both ways,
 * so a new value needs only a new row. A time is kept as UTC seconds plus the local offset read in
 * Now. IsoUtc and IsoLocal format it with a date routine that never consults the process's time
 * zone. RecordNow joins these: MakeRecord copies the outcome's fields and adds the current time
 * and FoundAd's ad mark.
 */
#include "tracking/check_record.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace velmora::tracking {
namespace {

// Linear scan that returns the first pair whose text equals `name`. A name in no pair gives
// nullopt, so callers choose their own fallback.
template <typename Enum, std::size_t N>
std::optional<Enum> FromName(const std::array<std::pair<Enum, std::string_view>, N>& names,
                             std::string_view name) {
    for (const auto& [value, text] : names) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

template <typename Enum, std::size_t N>
std::string_view NameOf(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value) {
    for (const auto& [candidate, text] : names) {
        if (candidate == value) {
            return text;
        }
    }
    // A value missing from the table reads as the table's first name. Every table here is
    // non-empty, so `names[0]` exists.
    return names[0].second;
}

constexpr std::array<std::pair<FrontEnd, std::string_view>, 4> kFrontEnds{{
    {FrontEnd::Window, "window"},
    {FrontEnd::Check, "check"},
    {FrontEnd::Tracked, "tracked"},
    {FrontEnd::History, "history"},
}};
constexpr std::array<std::pair<ranking::RankSource, std::string_view>, 2> kSources{{
    {ranking::RankSource::KeywordSearch, "keyword"},
    {ranking::RankSource::CategoryList, "category"},
}};
constexpr std::array<std::pair<ranking::SearchOrder, std::string_view>, 2> kOrders{{
    {ranking::SearchOrder::Relevance, "relevance"},
    {ranking::SearchOrder::Sales, "sales"},
}};
// "sku" is the window's match on the link, as records have always named it.
constexpr std::array<std::pair<ranking::MatchKind, std::string_view>, 3> kMatches{{
    {ranking::MatchKind::Title, "title"},
    {ranking::MatchKind::Sku, "sku"},
    {ranking::MatchKind::WholeSku, "whole-sku"},
}};
constexpr std::array<std::pair<ranking::RankMode, std::string_view>, 2> kModes{{
    {ranking::RankMode::SinglePage, "single-page"},
    {ranking::RankMode::Walk, "walk"},
}};

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm), so
// times format the same whatever the process's time zone is.
std::string FormatSeconds(int64_t seconds) {
    // Floor division, so times before the epoch fall on the day before. For example, -1 gives days
    // -1 and secondOfDay 86399, which is 1969-12-31T23:59:59.
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t secondOfDay = seconds - days * 86400;
    // Worked through for seconds 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10. That
    // gives day 1, month 1 and year 369 + 1600 + 1, so the result is 1970-01-01T00:00:00.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return text;
}

}  // namespace

CheckTime Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills tm_gmtoff with the offset east of UTC in force at that moment, daylight
    // saving included. Only that offset is kept; the broken-down fields are unused.
    localtime_r(&seconds, &local);
    return CheckTime{static_cast<int64_t>(seconds), static_cast<int32_t>(local.tm_gmtoff)};
}

std::string IsoUtc(const CheckTime& time) {
    return FormatSeconds(time.utcSeconds) + "Z";
}

std::string IsoLocal(const CheckTime& time) {
    const int32_t offset = time.utcOffsetSeconds;
    // The sign is printed separately from the magnitude so hours and minutes never show a minus.
    // For example, -19800 prints as "-05:30": 19800 / 3600 is 5, and 19800 / 60 % 60 is 30.
    const int32_t magnitude = offset < 0 ? -offset : offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    // Formatting the local seconds as if they were UTC yields the wall-clock fields, and the zone
    // suffix then says which offset they carry.
    return FormatSeconds(time.LocalSeconds()) + zone;
}

std::string_view FrontEndName(FrontEnd frontEnd) {
    return NameOf(kFrontEnds, frontEnd);
}
std::optional<FrontEnd> FrontEndFromName(std::string_view name) {
    return FromName(kFrontEnds, name);
}

std::string_view SourceName(ranking::RankSource source) {
    return NameOf(kSources, source);
}
std::string_view OrderName(ranking::SearchOrder order) {
    return NameOf(kOrders, order);
}
std::string_view MatchName(ranking::MatchKind match) {
    return NameOf(kMatches, match);
}
std::string_view ModeName(ranking::RankMode mode) {
    return NameOf(kModes, mode);
}

std::optional<ranking::RankSource> SourceFromName(std::string_view name) {
    return FromName(kSources, name);
}
std::optional<ranking::SearchOrder> OrderFromName(std::string_view name) {
    return FromName(kOrders, name);
}
std::optional<ranking::MatchKind> MatchFromName(std::string_view name) {
    return FromName(kMatches, name);
}
std::optional<ranking::RankMode> ModeFromName(std::string_view name) {
    return FromName(kModes, name);
}

std::optional<ranking::Outcome> OutcomeFromName(std::string_view name) {
    // Outcome has no table in this file, so this loop compares each of the four listed outcomes
    // with ranking::OutcomeName. Any other outcome never parses and gives nullopt.
    for (const auto outcome : {ranking::Outcome::Found, ranking::Outcome::NotFound,
                               ranking::Outcome::Failed, ranking::Outcome::Stopped}) {
        if (ranking::OutcomeName(outcome) == name) {
            return outcome;
        }
    }
    return std::nullopt;
}

CheckRecord MakeRecord(const ranking::RankRequest& request, const ranking::RankOutcome& outcome,
                       FrontEnd frontEnd, const CheckTime& time, std::optional<bool> ad) {
    CheckRecord record;
    record.time = time;
    record.frontEnd = frontEnd;
    record.request = request;
    record.outcome = outcome.outcome;
    record.page = outcome.page;
    record.pageText = outcome.pageText;
    record.position = outcome.position;
    record.overallRank = outcome.overallRank;
    record.pageProducts = outcome.pageProducts;
    record.pagesRead = outcome.pagesRead;
    record.title = outcome.title;
    record.link = outcome.link;
    record.ad = ad;
    // Kind and reason are copied as their names, not enum values, so CheckRecord's equality and
    // the store compare text.
    record.kind = std::string(ranking::PageKindName(outcome.kind));
    record.reason = std::string(ranking::FailureReasonName(outcome.reason));
    record.engine = outcome.engine;
    record.listed = outcome.listed;
    return record;
}

std::optional<bool> FoundAd(const ranking::RankOutcome& outcome) {
    if (outcome.outcome != ranking::Outcome::Found) {
        return std::nullopt;
    }
    return outcome.ad;
}

CheckRecord RecordNow(const ranking::RankRequest& request, const ranking::RankOutcome& outcome,
                      FrontEnd frontEnd) {
    // Now() is read at the moment of the call, so the record's time is when it was made, not when
    // the check started.
    return MakeRecord(request, outcome, frontEnd, Now(), FoundAd(outcome));
}

int32_t PagesAsked(const ranking::RankRequest& request) {
    // Any mode other than Walk counts as one page, whatever pageCount holds.
    return request.mode == ranking::RankMode::Walk ? request.pageCount : 1;
}

}  // namespace velmora::tracking
