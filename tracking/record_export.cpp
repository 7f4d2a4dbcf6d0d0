/*
 * Turns check records into export text in four formats. RenderRecords writes Header once, then one
 * Line per record. Line builds SellerFields for the seller's CSV and RecordFields for the other
 * formats. RecordFieldNames and RecordFields pair by index, 25 each, so a new field needs the same
 * place in both, and JSON keys come from that pairing. SellerColumnNames and SellerFields pair the
 * same way, 14 each.
 */
#include "tracking/record_export.h"

#include <algorithm>

#include "ranking/delivery_area.h"
#include "ranking/outcome_texts.h"
#include "tracking/csv.h"
#include "web/escape.h"
#include "web/text.h"

namespace velmora::tracking {
namespace {

// Fields JSON writes as numbers rather than strings.
bool IsNumberField(std::string_view name) {
    // These values come from std::to_string and go into JSON bare. A name listed here whose value
    // is not a number would make invalid JSON. pageAsked is absent because it holds page box text.
    return name == "pagesAsked" || name == "page" || name == "position" || name == "overallRank" ||
           name == "pageProducts" || name == "pagesRead";
}

}  // namespace

std::string_view EngineText(std::string_view engine) {
    if (engine == "http") {
        return "直接请求";
    }
    if (engine == "builtin") {
        return "内置浏览器";
    }
    if (engine == "chromium") {
        return "Chromium";
    }
    // Unknown names, and the empty one, pass through unchanged.
    return engine;  // a later version's engine, by its own name
}

const std::vector<std::string_view>& RecordFieldNames() {
    static const std::vector<std::string_view> names{
        "checkedUtc",  "checkedLocal", "frontEnd",  "source",    "keyword",
        "listAddress", "order",        "match",     "condition", "mode",
        "pageAsked",   "pagesAsked",   "outcome",   "page",      "position",
        "overallRank", "pageProducts", "pagesRead", "title",     "link",
        "ad",          "kind",         "reason",    "engine",    "area",
    };
    return names;
}

std::vector<std::string> RecordFields(const CheckRecord& record) {
    const ranking::RankRequest& request = record.request;
    // A walk has no single page box, so its pageAsked cell is left empty.
    const bool walk = request.mode == ranking::RankMode::Walk;
    return {
        IsoUtc(record.time),
        IsoLocal(record.time),
        std::string(FrontEndName(record.frontEnd)),
        std::string(SourceName(request.source)),
        request.keyword,
        request.listAddress,
        std::string(OrderName(request.order)),
        std::string(MatchName(request.match)),
        request.condition,
        std::string(ModeName(request.mode)),
        walk ? std::string() : request.pageText,
        std::to_string(PagesAsked(request)),
        std::string(ranking::OutcomeName(record.outcome)),
        std::to_string(record.page),
        std::to_string(record.position),
        std::to_string(record.overallRank),
        std::to_string(record.pageProducts),
        std::to_string(record.pagesRead),
        record.title,
        record.link,
        record.ad ? (*record.ad ? "true" : "false") : "",
        record.kind,
        record.reason,
        record.engine,
        request.area,
    };
}

const std::vector<std::string_view>& SellerColumnNames() {
    static const std::vector<std::string_view> names{
        "时间",   "跟踪名称", "关键词/类目", "条件", "结果", "页",   "位",
        "总排名", "广告",     "引擎",        "地区", "原因", "标题", "链接",
    };
    return names;
}

std::string ResultText(const CheckRecord& record) {
    switch (record.outcome) {
        case ranking::Outcome::Found:
            // ad == true holds only when ad is known and true; an unknown ad reads as a plain
            // find.
            return record.ad == true ? "找到（广告位）" : "找到";
        case ranking::Outcome::NotFound:
            // A walk reports how many pages it covered; a single-page check repeats its page box
            // text.
            if (record.request.mode == ranking::RankMode::Walk) {
                return "前" + web::NumberToText(PagesAsked(record.request)) + "页没有找到";
            }
            return "第" + record.request.pageText + "页没有找到";
        case ranking::Outcome::Stopped:
            return "已停止（读到第" + web::NumberToText(record.page) + "页）";
        case ranking::Outcome::Failed:
            return "检查失败";
    }
    return {};
}

namespace {

std::vector<std::string> SellerFields(const CheckRecord& record,
                                      std::span<const TrackedCheck> tracked) {
    const ranking::RankRequest& request = record.request;
    // The first tracked check in the same series lends its name; with none, the cell stays empty.
    const auto named = std::find_if(tracked.begin(), tracked.end(), [&](const TrackedCheck& check) {
        return SameSeries(check.request, request);
    });
    const bool found = record.outcome == ranking::Outcome::Found;
    // Cutting at 10 and at 11 for 8 turns yyyy-MM-ddTHH:mm:ss±hh:mm into "yyyy-MM-dd HH:mm:ss",
    // dropping the offset.
    const std::string local = IsoLocal(record.time);  // 2024-05-01T09:02:03+08:00
    std::string link = record.link;
    if (link.starts_with("//")) {
        link.insert(0, "https:");  // the page's own links leave the scheme to the browser
    }
    return {
        local.substr(0, 10) + " " + local.substr(11, 8),
        named == tracked.end() ? std::string() : named->name,
        request.source == ranking::RankSource::CategoryList ? request.listAddress : request.keyword,
        request.condition,
        ResultText(record),
        // A check that did not find the product has no place: empty, never 0.
        found ? record.pageText : std::string(),
        found ? std::to_string(record.position) : std::string(),
        found && record.overallRank > 0 ? std::to_string(record.overallRank) : std::string(),
        record.ad ? (*record.ad ? "是" : "否") : "",
        std::string(EngineText(record.engine)),
        ranking::DeliveryAreaName(request.area),  // empty: the marketplace's own choice
        record.outcome == ranking::Outcome::Failed
            ? ranking::FailureText(record.kind, record.reason)
            : std::string(),
        found ? record.title : std::string(),
        found ? link : std::string(),
    };
}

// Both CSV headers start with the byte order mark, and TSV names go in unescaped. JSON has no
// header, so its output opens with the first object.
std::string Header(RecordFormat format) {
    const auto& names = RecordFieldNames();
    switch (format) {
        case RecordFormat::SellerCsv: {
            const auto& seller = SellerColumnNames();
            return std::string(kUtf8Bom) +
                   CsvLine(std::vector<std::string>(seller.begin(), seller.end()));
        }
        case RecordFormat::Csv:
            return std::string(kUtf8Bom) +
                   CsvLine(std::vector<std::string>(names.begin(), names.end()));
        case RecordFormat::Tsv: {
            std::string out;
            for (std::size_t i = 0; i < names.size(); ++i) {
                out += (i == 0 ? "" : "\t");
                out += names[i];
            }
            return out + '\n';
        }
        case RecordFormat::Json:
            break;
    }
    return {};
}

std::string Line(const CheckRecord& record, RecordFormat format,
                 std::span<const TrackedCheck> tracked) {
    // Handled first so RecordFields is never built for the seller's CSV; the SellerCsv case below
    // only keeps the switch complete.
    if (format == RecordFormat::SellerCsv) {
        return CsvLine(SellerFields(record, tracked));
    }
    const auto& names = RecordFieldNames();
    const auto fields = RecordFields(record);
    std::string out;
    switch (format) {
        case RecordFormat::SellerCsv:
            break;
        case RecordFormat::Csv:
            return CsvLine(fields);
        case RecordFormat::Tsv:
            // TSV lines end in a bare \n, unlike CSV's CRLF.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                out += (i == 0 ? "" : "\t");
                out += web::TsvEscape(fields[i]);
            }
            return out + '\n';
        case RecordFormat::Json:
            out += '{';
            for (std::size_t i = 0; i < fields.size(); ++i) {
                out += (i == 0 ? "\"" : ",\"");
                out += names[i];
                out += "\":";
                if (IsNumberField(names[i])) {
                    out += fields[i];
                } else if (names[i] == "ad") {
                    out += fields[i].empty() ? "null" : fields[i];
                } else {
                    out += web::JsonString(fields[i]);
                }
            }
            return out + "}\n";
    }
    return out;
}

}  // namespace

std::string RenderRecords(std::span<const CheckRecord> records, RecordFormat format,
                          std::span<const TrackedCheck> tracked) {
    // An empty progress never stops, so the optional always holds text.
    return *RenderRecords(records, format, {}, 1, tracked);
}

std::optional<std::string> RenderRecords(std::span<const CheckRecord> records, RecordFormat format,
                                         const RenderProgress& progress, std::size_t every,
                                         std::span<const TrackedCheck> tracked) {
    // An `every` of 0 becomes 1, keeping the modulo below from dividing by zero.
    every = every == 0 ? 1 : every;
    std::string out = Header(format);
    for (std::size_t row = 0; row < records.size(); ++row) {
        // With every = 100 and 250 records, progress is asked at rows 0, 100 and 200, then once
        // with 250 after the loop.
        if (progress && row % every == 0 && !progress(row)) {
            return std::nullopt;
        }
        out += Line(records[row], format, tracked);
    }
    if (progress && !progress(records.size())) {
        return std::nullopt;
    }
    return out;
}

}  // namespace velmora::tracking
