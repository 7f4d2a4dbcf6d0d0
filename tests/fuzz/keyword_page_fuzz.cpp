// Keyword result pages: product parsing, matching the seller's condition and
// the list rows, on any bytes a page may hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/keyword/result_page.h"
#include "ranking/reading/later_markup.h"
#include "ranking/reading/page_kind.h"
#include "ranking/reading/page_reading.h"
#include "tests/fuzz/fuzz_check.h"
#include "web/codec.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace {

using velmora::ranking::MatchKind;
using velmora::ranking::ResultRow;
using velmora::ranking::UserPageText;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void CheckMatch(const ResultRow& row, MatchKind kind, const std::string& condition) {
    const std::string& field = kind == MatchKind::Title ? row.title : row.link;
    const bool matches = velmora::ranking::ProductMatches(row, kind, condition);
    if (condition.empty()) {
        FUZZ_CHECK(matches == !field.empty());
        return;
    }
    const bool contained = field.find(condition) != std::string::npos;
    FUZZ_CHECK(!matches || contained);
    // Only a condition that starts mid-character may be refused where it occurs.
    if (!IsContinuationByte(condition.front())) {
        FUZZ_CHECK(matches == contained);
    }
}

// The later markup's reading: bounded, clean titles, SKUs that are numbers and
// links built from them, and the same answer every time.
void CheckLaterReading(const std::string& page) {
    using velmora::ranking::MarkupProduct;
    const velmora::ranking::LaterMarkupReading reading = velmora::ranking::ReadLaterMarkup(page);
    FUZZ_CHECK(reading.mainCount >= 0);
    FUZZ_CHECK(!reading.overCap || reading.products.empty());
    FUZZ_CHECK(reading.overCap == (reading.mainCount > velmora::ranking::kMaxProductsPerPage));
    int main = 0;
    for (const MarkupProduct& product : reading.products) {
        main += product.side ? 0 : 1;
        FUZZ_CHECK(velmora::web::IsValidUtf8(product.title));
        FUZZ_CHECK(product.title.find_first_of("\t\n\r") == std::string::npos);
        FUZZ_CHECK(product.title.empty() ||
                   (product.title.front() != ' ' && product.title.back() != ' '));
        FUZZ_CHECK(product.title.find("  ") == std::string::npos);
        if (!product.sku.empty()) {
            FUZZ_CHECK(product.sku.size() <= 20);
            FUZZ_CHECK(product.sku.find_first_not_of("0123456789") == std::string::npos);
            FUZZ_CHECK(product.link == velmora::ranking::ItemAddress(product.sku));
        }
    }
    FUZZ_CHECK(reading.overCap || main == reading.mainCount);
    FUZZ_CHECK(main <= velmora::ranking::kMaxProductsPerPage);
    // Every product was an item carrying data-sku or a name block in a side box.
    FUZZ_CHECK(reading.products.size() <= velmora::fuzz::CountIgnoringCase(page, "data-sku") +
                                              velmora::fuzz::CountIgnoringCase(page, "p-name"));
    FUZZ_CHECK(velmora::ranking::ReadLaterMarkup(page).products == reading.products);
}

// The hand-written tag stripping removes exactly what the tag pattern removes.
void CheckStripTags(std::string_view text) {
    velmora::web::RegexObject tags;
    FUZZ_CHECK(tags.Execute("<.*?>|</.*?>", text));
    FUZZ_CHECK(velmora::web::StripTags(text) == tags.Replace(""));
}

// The scan for the product pattern's literal start finds what the engine's own
// search finds; a group around the pattern hides that start from the scan.
void CheckPrefixScan(const std::string& page) {
    const std::string pattern(velmora::ranking::kProductPattern);
    velmora::web::RegexObject scanned;
    velmora::web::RegexObject searched;
    FUZZ_CHECK(scanned.Execute(pattern, page));
    FUZZ_CHECK(searched.Execute("(?:" + pattern + ")", page));
    FUZZ_CHECK(scanned.MatchCount() == searched.MatchCount());
    for (int i = 1; i <= scanned.MatchCount(); ++i) {
        FUZZ_CHECK(scanned.MatchText(i) == searched.MatchText(i));
        FUZZ_CHECK(scanned.SubMatchText(i, 1) == searched.SubMatchText(i, 1));
        FUZZ_CHECK(scanned.SubMatchText(i, 2) == searched.SubMatchText(i, 2));
    }
}

}  // namespace

// Each input compiles its own expressions and copies its page, so freed memory
// turns over fast: ASan's default 256 MB quarantine of freed blocks then lifts
// RSS past 500 MB within minutes and on towards 1 GB. An input frees far less
// than 64 MB, so a use after free within one input is still caught.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const MatchKind kind = input.ConsumeBool() ? MatchKind::Sku : MatchKind::Title;
    const std::string condition = input.ConsumeRandomLengthString(64);
    const std::string page = input.ConsumeRemainingBytesAsString();

    velmora::web::RegexObject re;
    const std::vector<ResultRow> rows = velmora::ranking::ParseProducts(re, page);
    // Every product starts at its own name block; the blocks never overlap.
    const std::size_t nameBlocks = velmora::fuzz::CountIgnoringCase(page, "p-name\">");
    FUZZ_CHECK(rows.size() <= nameBlocks);
    FUZZ_CHECK(rows.size() <= static_cast<std::size_t>(velmora::ranking::kMaxProductsPerPage));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ResultRow& row = rows[i];
        FUZZ_CHECK(row.position == static_cast<int>(i) + 1);
        FUZZ_CHECK(velmora::web::IsValidUtf8(row.title));
        FUZZ_CHECK(velmora::web::IsValidUtf8(row.link));
        FUZZ_CHECK(row.title.find_first_of("\t\n\r") == std::string::npos);
        const std::vector<std::string> cells = velmora::ranking::RowCells(row);
        FUZZ_CHECK(cells.size() == 3);
        FUZZ_CHECK(cells[0] == std::to_string(row.position));
        FUZZ_CHECK(cells[1] == row.title && cells[2] == row.link);
        CheckMatch(row, kind, condition);
    }

    CheckLaterReading(page);
    CheckStripTags(condition);
    CheckStripTags(std::string_view(page).substr(0, 4096));
    CheckPrefixScan(page);

    // Both readings of a user page: positions from 1, within the cap; a page
    // without products is given a kind that says why.
    const std::size_t half = condition.size() * page.size() / 64;
    const velmora::ranking::ProductReading user =
        velmora::ranking::ReadUserPageProducts(re, UserPageText{page, half});
    FUZZ_CHECK(!user.overCap || user.rows.empty());
    FUZZ_CHECK(user.rows.size() <=
               2 * static_cast<std::size_t>(velmora::ranking::kMaxProductsPerPage));
    for (std::size_t i = 0; i < user.rows.size(); ++i) {
        FUZZ_CHECK(user.rows[i].position == static_cast<int>(i) + 1);
        FUZZ_CHECK(velmora::web::IsValidUtf8(user.rows[i].title));
        FUZZ_CHECK(velmora::web::IsValidUtf8(user.rows[i].link));
    }
    if (user.rows.empty()) {
        velmora::ranking::FetchRecord fetch;
        fetch.finalUrl = condition;
        const velmora::ranking::PageKind kind =
            velmora::ranking::KindOfPageWithoutProducts(page, fetch);
        FUZZ_CHECK(kind != velmora::ranking::PageKind::Products &&
                   kind != velmora::ranking::PageKind::Failed);
    }

    // A query reuses one regular expression object page after page: the second
    // page must parse as if it were the first.
    const std::vector<ResultRow> again = velmora::ranking::ParseProducts(re, page);
    FUZZ_CHECK(again == rows);

    // The same bytes as a user page of two marketplace pages cut anywhere, where
    // the cap is in reach (below it both readings share one pass): read as one
    // text, it lists what the page read whole lists.
    if (nameBlocks > static_cast<std::size_t>(velmora::ranking::kMaxProductsPerPage)) {
        const std::size_t secondStart = condition.size() * page.size() / 64;
        const std::vector<ResultRow> joined =
            velmora::ranking::ParseProducts(re, UserPageText{page, secondStart});
        FUZZ_CHECK(rows.empty() || joined == rows);
        FUZZ_CHECK(joined.size() <= nameBlocks);
    }
    return 0;
}
