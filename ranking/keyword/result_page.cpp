#include "ranking/keyword/result_page.h"

#include <algorithm>

#include "ranking/reading/html_scan.h"
#include "ranking/reading/product_fields.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

// Runs the product pattern over `text`; the matches stay in `re`. Counting
// comes first, so a page past the cap never has its rows built.
int ProductCount(web::RegexObject& re, std::string_view text) {
    return re.Execute(kProductPattern, text) ? re.MatchCount() : 0;
}

// The rows of the matches the last run of the product pattern left in `re`.
std::vector<ResultRow> RowsOfMatches(const web::RegexObject& re) {
    std::vector<ResultRow> rows;
    rows.reserve(static_cast<std::size_t>(re.MatchCount()));
    for (int i = 1; i <= re.MatchCount(); ++i) {
        rows.push_back(
            {i, ProductTitle(re.SubMatchText(i, 2)), ProductLink(re.SubMatchText(i, 1))});
    }
    return rows;
}

}  // namespace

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
                                     bool* overCap) {
    const bool over = ProductCount(re, pageText) > kMaxProductsPerPage;
    if (overCap != nullptr) {
        *overCap = over;
    }
    if (over) {
        return {};
    }
    return RowsOfMatches(re);
}

std::vector<ResultRow> ParseProducts(web::RegexObject& re, const UserPageText& page,
                                     bool* overCap) {
    if (overCap != nullptr) {
        *overCap = false;
    }
    const std::string_view text = page.text;
    // A page past the cap takes the joined text past it too, so real pages cost
    // one pass; only then is each page counted on its own.
    if (ProductCount(re, text) > kMaxProductsPerPage) {
        const std::size_t split = std::min(page.secondStart, text.size());
        if (ProductCount(re, text.substr(0, split)) > kMaxProductsPerPage ||
            ProductCount(re, text.substr(split)) > kMaxProductsPerPage) {
            if (overCap != nullptr) {
                *overCap = true;
            }
            return {};
        }
        ProductCount(re, text);  // the rows come from the joined text again
    }
    return RowsOfMatches(re);
}

bool ProductMatches(const ResultRow& row, MatchKind kind, std::string_view condition) {
    if (kind == MatchKind::WholeSku) {
        const std::string sku = row.sku.empty() ? SkuOfLink(row.link) : row.sku;
        return !sku.empty() && sku == condition;
    }
    const std::string& field = kind == MatchKind::Title ? row.title : row.link;
    return web::FindText(field, condition) > 0;
}

std::vector<std::string> RowCells(const ResultRow& row) {
    return {web::NumberToText(row.position), row.title, row.link};
}

}  // namespace velmora::ranking
