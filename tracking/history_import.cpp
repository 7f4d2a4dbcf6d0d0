/*
 * Reads the history box's text line by line into found CheckRecords and counts the non-blank lines
 * it cannot read. ReadHistoryLines hands each non-blank line to ReadLine. ReadLine reads the
 * fixed-width time and walks the leading markers left to right with Consume. It then splits the
 * rest from the right with SplitAtLast, so nothing typed in a query can shift the page, position,
 * rank or link. The wall-clock time becomes UTC through the LocalOffset the caller passes.
 */
#include "tracking/history_import.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "web/text.h"

namespace velmora::tracking {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kAfterTime = "：["sv;
constexpr std::string_view kKeywordQuery = "]*搜索词：["sv;
constexpr std::string_view kCategoryQuery = "]*类目：["sv;
constexpr std::string_view kCondition = "]*匹配条件["sv;
constexpr std::string_view kPage = "]*在["sv;
constexpr std::string_view kKeywordRank = "位]*关键词总排名：["sv;
constexpr std::string_view kCategoryRank = "位]*类目总排名：["sv;
constexpr std::string_view kLink = "] *链接："sv;

// Days from the epoch to a civil date. Years are counted from March, so the leap day falls last
// and 400-year eras repeat exactly at 146097 days each. For year 1970, month 1, day 1: year
// becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "yyyy-MM-dd HH:mm:ss" as seconds since the epoch, read as if UTC.
std::optional<int64_t> ReadLocalTime(std::string_view text) {
    // Each 'd' must be an ASCII digit and every other byte must match exactly, which fixes the
    // offsets read below: month at 5, day at 8, hour at 11, minute at 14, second at 17.
    constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return std::nullopt;
        }
    }
    auto number = [&](std::size_t at, std::size_t length) {
        int64_t value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int64_t month = number(5, 2);
    const int64_t day = number(8, 2);
    const int64_t hour = number(11, 2);
    const int64_t minute = number(14, 2);
    const int64_t second = number(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    return DaysFromCivil(number(0, 4), month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// A whole number of at least 1 written with digits only.
std::optional<int64_t> ReadCount(std::string_view text) {
    // At most fifteen digits keeps the value below 10^15, well inside int64_t, so the loop cannot
    // overflow. An empty text or a value of zero is refused, which is how a position or rank of 0
    // fails the whole line.
    if (text.empty() || text.size() > 15) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value >= 1 ? std::optional<int64_t>(value) : std::nullopt;
}

// Advances `text` only on a match and leaves it untouched otherwise, so callers can try several
// prefixes in turn.
bool Consume(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

std::optional<ranking::MatchKind> ConsumeMatch(std::string_view& text) {
    if (Consume(text, "产品标题匹配")) {
        return ranking::MatchKind::Title;
    }
    if (Consume(text, "产品SKU匹配")) {
        return ranking::MatchKind::Sku;
    }
    return std::nullopt;
}

// The part of `text` before the last `marker`, and what follows it.
bool SplitAtLast(std::string_view text, std::string_view marker, std::string_view& before,
                 std::string_view& after) {
    // rfind makes the last marker count, so the same marker typed earlier in a query stays in
    // `before`.
    const std::size_t at = text.rfind(marker);
    if (at == std::string_view::npos) {
        return false;
    }
    before = text.substr(0, at);
    after = text.substr(at + marker.size());
    return true;
}

std::optional<CheckRecord> ReadLine(std::string_view line, const LocalOffset& offsetAt) {
    // ReadLocalTime accepts exactly 19 bytes, so a shorter line fails here and the substr(19)
    // below always starts inside the line.
    const auto local = ReadLocalTime(line.substr(0, 19));
    if (!local) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(19);
    if (!Consume(rest, kAfterTime)) {
        return std::nullopt;
    }
    CheckRecord record;
    record.frontEnd = FrontEnd::History;
    ranking::RankRequest& request = record.request;
    // A line with neither order bracket is read as a category list, which switches both its query
    // marker and its rank marker.
    std::string_view rankMarker = kKeywordRank;
    if (Consume(rest, "按相关性查询][")) {
        request.order = ranking::SearchOrder::Relevance;
    } else if (Consume(rest, "按销量查询][")) {
        request.order = ranking::SearchOrder::Sales;
    } else {
        request.source = ranking::RankSource::CategoryList;
        rankMarker = kCategoryRank;
    }
    const auto match = ConsumeMatch(rest);
    if (!match ||
        !Consume(rest, request.source == ranking::RankSource::KeywordSearch ? kKeywordQuery
                                                                            : kCategoryQuery)) {
        return std::nullopt;
    }
    request.match = *match;
    // From the right: the link and the rank, which the seller did not type;
    // then the page; the typed query and condition keep whatever is left.
    std::string_view beforeLink, link, beforeRank, rank, beforePosition, position, beforePage,
        pageBox, query, condition;
    // Each split works on what the previous one left: link after the last link marker, rank after
    // the last rank marker, position after the last 页, page box after the last page marker.
    if (!SplitAtLast(rest, kLink, beforeLink, link) ||
        !SplitAtLast(beforeLink, rankMarker, beforeRank, rank) ||
        !SplitAtLast(beforeRank, "页", beforePosition, position) ||
        !SplitAtLast(beforePosition, kPage, beforePage, pageBox)) {
        return std::nullopt;
    }
    // Uses find, not rfind: the query ends at the first condition marker, and the condition keeps
    // any later copy of it.
    const std::size_t conditionAt = beforePage.find(kCondition);
    if (conditionAt == std::string_view::npos) {
        return std::nullopt;
    }
    query = beforePage.substr(0, conditionAt);
    condition = beforePage.substr(conditionAt + kCondition.size());
    const auto positionNumber = ReadCount(position);
    const auto rankNumber = ReadCount(rank);
    if (!positionNumber || !rankNumber) {
        return std::nullopt;
    }
    (request.source == ranking::RankSource::KeywordSearch ? request.keyword : request.listAddress) =
        std::string(query);
    request.condition = std::string(condition);
    request.mode = ranking::RankMode::SinglePage;
    request.pageText = std::string(pageBox);

    // Subtracting the offset found at the local time gives UTC. With an offset of 28800, local
    // 09:00 becomes 01:00 UTC.
    record.time = CheckTime{*local - offsetAt(*local), offsetAt(*local)};
    record.outcome = ranking::Outcome::Found;
    // The window counts a page box of 0 or below as the first page.
    record.page = std::max(1, web::ReadWholeNumber(pageBox));
    record.pageText = std::string(pageBox);
    record.position = static_cast<int>(*positionNumber);
    record.overallRank = *rankNumber;
    // The line does not say how many products the page held; the rank does
    // when it was worked out across pages.
    if (record.page > 1 && record.overallRank > record.position &&
        (record.overallRank - record.position) % (record.page - 1) == 0) {
        record.pageProducts =
            static_cast<int>((record.overallRank - record.position) / (record.page - 1));
    }
    record.pagesRead = 1;
    record.link = std::string(link);
    record.kind = std::string(ranking::PageKindName(ranking::PageKind::Products));
    return record;
}

}  // namespace

// mktime reads the same wall-clock fields as local time, with tm_isdst −1 letting it decide
// daylight saving, and gives the real UTC instant. The difference is the offset, for example 28800
// eight hours ahead of UTC. A failed mktime yields 0, so the time is then read as UTC.
int32_t MachineOffsetAt(int64_t localSeconds) {
    std::time_t asUtc = static_cast<std::time_t>(localSeconds);
    std::tm fields{};
    gmtime_r(&asUtc, &fields);
    fields.tm_isdst = -1;
    const std::time_t utc = std::mktime(&fields);
    if (utc == static_cast<std::time_t>(-1)) {
        return 0;
    }
    return static_cast<int32_t>(localSeconds - static_cast<int64_t>(utc));
}

HistoryImport ReadHistoryLines(std::string_view text, const LocalOffset& offsetAt) {
    HistoryImport imported;
    for (const std::string& piece : web::SplitText(text, "\n")) {
        std::string_view line = piece;
        // Dropping a trailing \r lets CRLF text read like LF text.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Lines of only spaces, tabs and \r are skipped without being counted as unread.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        if (auto record = ReadLine(line, offsetAt)) {
            imported.records.push_back(std::move(*record));
        } else {
            ++imported.unreadLines;
        }
    }
    return imported;
}

}  // namespace velmora::tracking
