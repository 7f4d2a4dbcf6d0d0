/*
 * Turns page text into ranked product rows by trying readers in a fixed order: the product
 * pattern, then the later-markup reading, then the card reading of a page built by script. Combine
 * keeps the pattern's rows whenever it found any, borrowing ad marks from the later reading only
 * when that reading agrees SKU for SKU. OrCardReading runs the card reading only when that
 * combined result is empty and not over the cap. A user page is split at secondStart so each half
 * is read apart, with positions running on across the halves. Saved pages take another order,
 * later reading first, and end in KindOfPageWithoutProducts; SavedPageText turns their bytes into
 * UTF-8 first.
 */
#include "ranking/reading/page_reading.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "ranking/category/text_between.h"
#include "ranking/reading/card_markup.h"
#include "ranking/reading/html_scan.h"
#include "ranking/reading/page_kind.h"
#include "web/codec.h"
#include "web/content_decoding.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

// The ranked rows of later readings, positions running on from one reading
// to the next; overCap when any of them was past the cap.
ProductReading RowsOfLaterReadings(const std::vector<const LaterMarkupReading*>& readings) {
    ProductReading out;
    for (const LaterMarkupReading* reading : readings) {
        // One reading past the cap throws away every row gathered so far, even rows from readings
        // that came before it.
        if (reading->overCap) {
            return {{}, true};
        }
        for (const MarkupProduct& product : reading->products) {
            // Side products take no position: main, side, main gives positions 1 and 2.
            if (product.side) {
                continue;
            }
            ResultRow row;
            // The position counts from all rows kept so far, so it runs on across readings: with 3
            // rows from the first half, the second half's first row is 4.
            row.position = static_cast<int>(out.rows.size()) + 1;
            row.title = product.title;
            row.link = product.link;
            row.sku = product.sku;
            row.ad = product.ad;
            out.rows.push_back(std::move(row));
        }
    }
    return out;
}

// The product pattern's rows keep their positions and texts; where the later
// reading lists the same SKUs in the same order, they take its ad marks.
void AddLaterMarks(std::vector<ResultRow>& rows, const std::vector<ResultRow>& later) {
    for (ResultRow& row : rows) {
        // The SKUs come from each pattern link, and every row keeps them even when the ad marks
        // below are not taken.
        row.sku = SkuOfLink(row.link);
    }
    // All or nothing: with 3 pattern rows and 2 later rows, or any SKU that differs, the ad marks
    // stay as the pattern set them.
    if (later.size() != rows.size()) {
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An empty SKU never counts as a match, not even against another empty one, so rows whose
        // links give no SKU keep their own marks.
        if (rows[i].sku.empty() || rows[i].sku != later[i].sku) {
            return;
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].ad = later[i].ad;
    }
}

ProductReading Combine(std::vector<ResultRow> patternRows, bool patternOverCap,
                       ProductReading later) {
    // Over the cap wins over both readings, whatever either found.
    if (patternOverCap) {
        return {{}, true};
    }
    if (patternRows.empty()) {
        // The later reading goes back whole here, with its own overCap.
        return later;
    }
    AddLaterMarks(patternRows, later.rows);
    return {std::move(patternRows), false};
}

// The charset a page declares in its first bytes, lower case; empty when none.
std::string DeclaredCharset(std::string_view bytes) {
    // Only the first 8192 bytes are searched, so a declaration further into the page is not seen.
    const std::string_view head = bytes.substr(0, 8192);
    const std::size_t at = web::FindIgnoringAsciiCase(head, "charset=");
    if (at == std::string_view::npos) {
        return {};
    }
    // 8 is the length of "charset=". Leading quotes and spaces are skipped, so charset="UTF-8"
    // gives "utf-8", read until the first character that is not a letter, digit, '-' or '_', and
    // at most 32 characters long.
    std::size_t i = at + 8;
    while (i < head.size() && (head[i] == '"' || head[i] == '\'' || head[i] == ' ')) {
        ++i;
    }
    std::string charset;
    while (i < head.size() && charset.size() < 32) {
        const char c = head[i++];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_')) {
            break;
        }
        charset += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return charset;
}

// Where neither earlier reading finds a product: the cards of a page built
// by script, the halves' positions running on.
ProductReading OrCardReading(ProductReading reading,
                             std::initializer_list<std::string_view> texts) {
    // An over-cap reading or one with rows goes back unchanged; the card reading is not run.
    if (reading.overCap || !reading.rows.empty()) {
        return reading;
    }
    std::vector<LaterMarkupReading> cards;
    cards.reserve(texts.size());
    for (const std::string_view text : texts) {
        cards.push_back(ReadCardMarkup(text));
    }
    // The pointers are taken only after cards is complete, so no later push_back can move the
    // readings they point to.
    std::vector<const LaterMarkupReading*> each;
    for (const LaterMarkupReading& c : cards) {
        each.push_back(&c);
    }
    return RowsOfLaterReadings(each);
}

}  // namespace

ProductReading ReadUserPageProducts(web::RegexObject& re, const UserPageText& page) {
    bool overCap = false;
    // The pattern reads the whole joined page, while the later and card readings each see one
    // half.
    std::vector<ResultRow> patternRows = ParseProducts(re, page, &overCap);
    const std::string_view text = page.text;
    // A secondStart past the text is clamped to its end, leaving the second half empty.
    const std::size_t split = std::min(page.secondStart, text.size());
    const LaterMarkupReading first = ReadLaterMarkup(text.substr(0, split));
    const LaterMarkupReading second = ReadLaterMarkup(text.substr(split));
    return OrCardReading(
        Combine(std::move(patternRows), overCap, RowsOfLaterReadings({&first, &second})),
        {text.substr(0, split), text.substr(split)});
}

ProductReading ReadCategoryPageProducts(web::RegexObject& re, std::string_view page) {
    bool overCap = false;
    // The pattern looks only in the list section, but the later and card readings take the whole
    // page.
    std::vector<ResultRow> patternRows = ParseProducts(re, ProductListSection(page), &overCap);
    const LaterMarkupReading later = ReadLaterMarkup(page);
    return OrCardReading(Combine(std::move(patternRows), overCap, RowsOfLaterReadings({&later})),
                         {page});
}

SavedPageReading ReadSavedPage(web::RegexObject& re, std::string_view page) {
    SavedPageReading reading;
    // The later reading is tried first here, and its products are kept with their side-box
    // entries.
    LaterMarkupReading later = ReadLaterMarkup(page);
    bool overCap = later.overCap;
    if (!overCap && later.mainCount > 0) {
        reading.kind = PageKind::Products;
        reading.products = std::move(later.products);
        return reading;
    }
    // The pattern is not run at all when the later reading was already over the cap.
    if (!overCap) {
        const std::vector<ResultRow> rows = ParseProducts(re, page, &overCap);
        for (const ResultRow& row : rows) {
            MarkupProduct product;
            // Pattern rows carry no ad mark here, and the SKU is taken from the link.
            product.sku = SkuOfLink(row.link);
            product.title = row.title;
            product.link = row.link;
            reading.products.push_back(std::move(product));
        }
    }
    if (overCap) {
        // Over the cap from either reading leaves no products at all.
        reading.products.clear();
        reading.kind = PageKind::Failed;
        reading.reason = FailureReason::TooManyProducts;
        return reading;
    }
    if (!reading.products.empty()) {
        reading.kind = PageKind::Products;
        return reading;
    }
    // The card reading is reached only when both the later reading and the pattern found no
    // product.
    LaterMarkupReading cards = ReadCardMarkup(page);
    if (cards.overCap) {
        reading.kind = PageKind::Failed;
        reading.reason = FailureReason::TooManyProducts;
        return reading;
    }
    if (cards.mainCount > 0) {
        reading.kind = PageKind::Products;
        reading.products = std::move(cards.products);
        return reading;
    }
    // Side boxes, if any.
    reading.products = std::move(later.products.empty() ? cards.products : later.products);
    // An empty FetchRecord, since a saved page was never fetched.
    reading.kind = KindOfPageWithoutProducts(page, FetchRecord{});
    return reading;
}

std::string SavedPageText(std::string_view bytes) {
    // A UTF-8 byte order mark decides alone: its three bytes are dropped and no declared charset
    // is looked up.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return web::SanitizeUtf8(bytes.substr(3));
    }
    const std::string charset = DeclaredCharset(bytes);
    // A declared charset goes to BodyToUtf8 written as a Content-Type; with none, only "text/html"
    // goes and BodyToUtf8 makes the choice.
    return web::BodyToUtf8(bytes, charset.empty() ? "text/html" : "text/html; charset=" + charset);
}

}  // namespace velmora::ranking
