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

std::string RenderRecords(std::span<const CheckRecord> records, RecordFormat format) {
    const auto& names = RecordFieldNames();
    std::string out;
    switch (format) {
        case RecordFormat::Csv: {
            out += kUtf8Bom;
            out += CsvLine(std::vector<std::string>(names.begin(), names.end()));
            for (const CheckRecord& record : records) {
                out += CsvLine(RecordFields(record));
            }
            return out;
        }
        case RecordFormat::Tsv: {
            for (std::size_t i = 0; i < names.size(); ++i) {
                out += (i == 0 ? "" : "\t");
                out += names[i];
            }
            out += '\n';
            for (const CheckRecord& record : records) {
                const auto fields = RecordFields(record);
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    out += (i == 0 ? "" : "\t");
                    out += web::TsvEscape(fields[i]);
                }
                out += '\n';
            }
            return out;
        }
        case RecordFormat::Json:
            for (const CheckRecord& record : records) {
                const auto fields = RecordFields(record);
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
                out += "}\n";
            }
            return out;
    }
    return out;
}

}  // namespace velmora::tracking
