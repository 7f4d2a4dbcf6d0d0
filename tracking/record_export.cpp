#include "tracking/record_export.h"

#include "tracking/csv.h"
#include "web/escape.h"

namespace velmora::tracking {
namespace {

// Fields JSON writes as numbers rather than strings.
bool IsNumberField(std::string_view name) {
    return name == "pagesAsked" || name == "page" || name == "position" || name == "overallRank" ||
           name == "pageProducts" || name == "pagesRead";
}

}  // namespace

const std::vector<std::string_view>& RecordFieldNames() {
    static const std::vector<std::string_view> names{
        "checkedUtc", "checkedLocal", "frontEnd",  "source",      "keyword",      "listAddress",
        "order",      "match",        "condition", "mode",        "pageAsked",    "pagesAsked",
        "outcome",    "page",         "position",  "overallRank", "pageProducts", "pagesRead",
        "title",      "link",         "ad",        "kind",        "reason",
    };
    return names;
}

std::vector<std::string> RecordFields(const CheckRecord& record) {
    const ranking::RankRequest& request = record.request;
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
    };
}

namespace {

std::string Header(RecordFormat format) {
    const auto& names = RecordFieldNames();
    switch (format) {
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

std::string Line(const CheckRecord& record, RecordFormat format) {
    const auto& names = RecordFieldNames();
    const auto fields = RecordFields(record);
    std::string out;
    switch (format) {
        case RecordFormat::Csv:
            return CsvLine(fields);
        case RecordFormat::Tsv:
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

std::string RenderRecords(std::span<const CheckRecord> records, RecordFormat format) {
    return *RenderRecords(records, format, {}, 1);
}

std::optional<std::string> RenderRecords(std::span<const CheckRecord> records, RecordFormat format,
                                         const RenderProgress& progress, std::size_t every) {
    every = every == 0 ? 1 : every;
    std::string out = Header(format);
    for (std::size_t row = 0; row < records.size(); ++row) {
        if (progress && row % every == 0 && !progress(row)) {
            return std::nullopt;
        }
        out += Line(records[row], format);
    }
    if (progress && !progress(records.size())) {
        return std::nullopt;
    }
    return out;
}

}  // namespace velmora::tracking
