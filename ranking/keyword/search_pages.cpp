/*
 * Fetches one user page of a keyword search as two marketplace pages, joins their texts, and keeps
 * one fetch record per half. The relevance and sales entry points both run FetchUserPage, which
 * varies only the address order and the compression offered. A random pause separates the halves.
 * If that pause is interrupted, the second half becomes a Cancelled record. If the fetcher loads
 * the second half itself, no second fetch is made.
 */
#include "ranking/keyword/search_pages.h"

#include "ranking/page_fetch.h"
#include "web/codec.h"
#include "web/random.h"

namespace velmora::ranking {
namespace {

// This is the range that RandomInRange draws the pause between halves from, handed to
// context.Pause as it stands.
constexpr int32_t kHalfPauseLow = 1;
constexpr int32_t kHalfPauseHigh = 1000;

FetchedUserPage FetchUserPage(const EngineContext& context, SearchOrder order,
                              std::string_view encodedKeyword, int32_t userPage) {
    const auto [first, second] = MarketplacePages(userPage);
    const std::string& host = context.hosts.search;
    // Only the relevance pages are asked for compressed, as a browser of the time did.
    const auto compression =
        order == SearchOrder::Relevance ? web::Compression::Offered : web::Compression::None;
    // Both halves share one budget: the second gets what the first left.
    const auto deadline = UserPageDeadline(context);
    FetchedUserPage page;
    FetchedText half = FetchRecorded(context, SearchAddress(host, order, encodedKeyword, first),
                                     compression, deadline);
    page.page.text = std::move(half.text);
    // The first half's size is taken before the second is appended, so it marks where the second
    // page begins. If the first half failed, it is 0. ParseProducts splits the joined text here to
    // check each page against the cap on its own.
    page.page.secondStart = page.page.text.size();
    page.halves.push_back(std::move(half.record));
    // The first half's record is the only one, and secondStart equals the text size.
    if (context.fetcher != nullptr && context.fetcher->LoadsSecondHalfItself()) {
        return page;
    }
    const std::string secondUrl = SearchAddress(host, order, encodedKeyword, second);
    // A refused pause still adds a record, so the halves keep both addresses. That record's url is
    // the bare address, without the delivery area that FetchRecorded would add.
    if (!context.Pause(web::RandomInRange(kHalfPauseLow, kHalfPauseHigh))) {
        FetchRecord cut;
        cut.url = secondUrl;
        cut.reason = FailureReason::Cancelled;
        page.halves.push_back(std::move(cut));
        return page;
    }
    half = FetchRecorded(context, secondUrl, compression, deadline);
    // A failed second half appends empty text, so the joined text is then just the first page's.
    page.page.text += half.text;
    page.halves.push_back(std::move(half.record));
    return page;
}

}  // namespace

FetchedUserPage FetchRelevancePage(const EngineContext& context, std::string_view encodedKeyword,
                                   int32_t userPage) {
    return FetchUserPage(context, SearchOrder::Relevance, encodedKeyword, userPage);
}

FetchedUserPage FetchSalesPage(const EngineContext& context, std::string_view encodedKeyword,
                               int32_t userPage) {
    return FetchUserPage(context, SearchOrder::Sales, encodedKeyword, userPage);
}

std::string EncodeKeyword(std::string_view keyword) {
    return web::UrlEncode(keyword, /*keepSafe=*/true, /*utf8=*/true);
}

}  // namespace velmora::ranking
