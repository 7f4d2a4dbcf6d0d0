// Category list pages: cutting the product list section between two markers
// and reading its products' titles, on any bytes a page may hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ranking/category/text_between.h"
#include "ranking/keyword/result_page.h"
#include "ranking/reading/page_reading.h"
#include "tests/fuzz/fuzz_check.h"
#include "web/codec.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace {

using velmora::ranking::ResultRow;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A title as a shopper reads it: no ASCII white space but single spaces
// between words, none at either end.
bool IsFoldedText(const std::string& text) {
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
        return false;
    }
    return text.find_first_of("\t\n\r\f\v") == std::string::npos &&
           text.find("  ") == std::string::npos;
}

std::string Unplaceheld(const std::string& marker) {
    return velmora::web::ReplaceText(marker, "#引号", "\"");
}

// What lies between the markers is a piece of the page that sits right after
// the start marker and right before the end marker, and holds no end marker.
void CheckBetween(const std::string& page, const std::string& startMarker,
                  const std::string& endMarker) {
    const std::string between = velmora::ranking::TextBetween(page, startMarker, endMarker);
    if (between.empty()) {
        return;
    }
    const std::string start = Unplaceheld(startMarker);
    const std::string end = Unplaceheld(endMarker);
    FUZZ_CHECK(!end.empty());
    FUZZ_CHECK(page.find(start + between + end) != std::string::npos);
    if (!IsContinuationByte(end.front())) {
        FUZZ_CHECK(between.find(end) == std::string::npos);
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
    const std::string startMarker = input.ConsumeRandomLengthString(32);
    const std::string endMarker = input.ConsumeRandomLengthString(32);
    const std::string page = input.ConsumeRemainingBytesAsString();

    CheckBetween(page, startMarker, endMarker);
    const std::string section = velmora::ranking::ProductListSection(page);
    FUZZ_CHECK(section == velmora::ranking::TextBetween(page, " class=#引号list-h#引号", "上一页"));
    CheckBetween(page, " class=#引号list-h#引号", "上一页");

    velmora::web::RegexObject re;
    const std::vector<ResultRow> kept = velmora::ranking::ParseProducts(re, section);
    FUZZ_CHECK(kept.size() <= static_cast<std::size_t>(velmora::ranking::kMaxProductsPerPage));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        FUZZ_CHECK(kept[i].position == static_cast<int>(i) + 1);
        FUZZ_CHECK(velmora::web::IsValidUtf8(kept[i].title));
        FUZZ_CHECK(velmora::web::IsValidUtf8(kept[i].link));
        FUZZ_CHECK(IsFoldedText(kept[i].title));
        FUZZ_CHECK(velmora::ranking::RowCells(kept[i]).size() == 3);
    }

    // The engine's reading of a category page: the pattern's rows where it finds
    // any (with SKUs from their links), else the later reading of the whole page.
    const velmora::ranking::ProductReading reading =
        velmora::ranking::ReadCategoryPageProducts(re, page);
    FUZZ_CHECK(!reading.overCap || reading.rows.empty());
    FUZZ_CHECK(reading.rows.size() <=
               static_cast<std::size_t>(velmora::ranking::kMaxProductsPerPage));
    if (!kept.empty()) {
        FUZZ_CHECK(reading.rows.size() == kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            FUZZ_CHECK(reading.rows[i].title == kept[i].title);
            FUZZ_CHECK(reading.rows[i].link == kept[i].link);
        }
    }
    for (std::size_t i = 0; i < reading.rows.size(); ++i) {
        FUZZ_CHECK(reading.rows[i].position == static_cast<int>(i) + 1);
        FUZZ_CHECK(velmora::web::IsValidUtf8(reading.rows[i].title));
    }

    // A saved page in any encoding reads to valid UTF-8 products.
    const velmora::ranking::SavedPageReading saved =
        velmora::ranking::ReadSavedPage(re, velmora::ranking::SavedPageText(page));
    bool ranked = false;
    for (const auto& product : saved.products) {
        FUZZ_CHECK(velmora::web::IsValidUtf8(product.title));
        ranked = ranked || !product.side;
    }
    // A page is a products page exactly when it lists a product that is ranked.
    FUZZ_CHECK(ranked == (saved.kind == velmora::ranking::PageKind::Products));
    return 0;
}
