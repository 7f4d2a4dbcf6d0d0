#include "ranking/keyword/result_page.h"

#include "web/text.h"

namespace velmora::ranking {

std::string ReplaceChain(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    std::string out(text);
    for (const auto& [find, replacement] : pairs) {
        out = web::ReplaceText(out, find, replacement, 1, -1, true);
    }
    return out;
}

std::vector<ResultRow> ParseProducts(web::RegexObject& re, std::string_view pageText,
                                     TitleTabs tabs) {
    std::vector<ResultRow> rows;
    if (!re.Execute(kProductPattern, pageText)) {
        return rows;
    }
    rows.reserve(static_cast<std::size_t>(re.MatchCount()));
    for (int i = 1; i <= re.MatchCount(); ++i) {
        std::string title = re.SubMatchText(i, 2);
        if (tabs == TitleTabs::Remove) {
            title = ReplaceChain(title, {{"\t", ""}});
        }
        rows.push_back({i, web::StripTags(title), web::StripTags(re.SubMatchText(i, 1))});
    }
    return rows;
}

bool ProductMatches(const ResultRow& row, MatchKind kind, std::string_view condition) {
    const std::string& field = kind == MatchKind::Title ? row.title : row.link;
    return web::FindText(field, condition) > 0;
}

std::vector<std::string> RowCells(const ResultRow& row) {
    return {web::NumberToText(row.position), row.title, row.link};
}

}  // namespace velmora::ranking
