#include "ranking/rank_engine.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ranking/category/category_pages.h"
#include "ranking/keyword/search_pages.h"
#include "ranking/reading/page_kind.h"
#include "ranking/reading/page_reading.h"
#include "web/random.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

// A page without products takes the kind of its first fetch: a fetch that
// failed says why, one that came back says what it was.
void NameKind(PageValue& value, std::string_view firstText) {
    value.reason = FailureReason::None;
    if (!value.rows.empty()) {
        value.kind = PageKind::Products;
        return;
    }
    if (value.fetches.empty() || value.fetches.front().reason != FailureReason::None) {
        value.kind = PageKind::Failed;
        value.reason =
            value.fetches.empty() ? FailureReason::Network : value.fetches.front().reason;
        return;
    }
    value.kind = KindOfPageWithoutProducts(firstText, value.fetches.front());
}

void FindProduct(PageValue& value, const RankRequest& request) {
    for (const ResultRow& row : value.rows) {
        if (ProductMatches(row, request.match, request.condition)) {
            value.foundPosition = row.position;
            return;
        }
    }
}

}  // namespace

PageValue ReadRankPage(const RankRequest& request, const EngineContext& context,
                       web::RegexObject& re, int32_t page, const std::string& pageText) {
    PageValue value;
    value.page = page;
    value.pageText = pageText;
    ProductReading reading;
    std::string firstText;  // the text of the page's first fetch
    if (request.source == RankSource::KeywordSearch) {
        const std::string keyword = EncodeKeyword(request.keyword);
        FetchedUserPage fetched = request.order == SearchOrder::Relevance
                                      ? FetchRelevancePage(context, keyword, page)
                                      : FetchSalesPage(context, keyword, page);
        value.fetches = std::move(fetched.halves);
        reading = ReadUserPageProducts(re, fetched.page);
        if (reading.rows.empty()) {
            firstText = fetched.page.text.substr(
                0, std::min(fetched.page.secondStart, fetched.page.text.size()));
        }
    } else {
        FetchedText text = FetchCategoryPage(context, request.listAddress, pageText);
        value.fetches.push_back(std::move(text.record));
        reading = ReadCategoryPageProducts(re, text.text);
        if (reading.rows.empty()) {
            firstText = std::move(text.text);
        }
    }
    value.rows = std::move(reading.rows);
    NameKind(value, firstText);
    if (reading.overCap) {
        // A flood of products is no list to rank in.
        value.kind = PageKind::Failed;
        value.reason = FailureReason::TooManyProducts;
    }
    FindProduct(value, request);
    return value;
}

RankOutcome OutcomeOfPage(const PageValue& page) {
    RankOutcome outcome;
    outcome.page = page.page;
    outcome.pageText = page.pageText;
    outcome.pageProducts = page.ProductCount();
    outcome.pageAds = page.AdCount();
    outcome.kind = page.kind;
    outcome.reason = page.reason;
    outcome.pagesRead = 1;
    if (page.rows.empty()) {
        // The marketplace saying it found nothing is an answer; any other page
        // without products is a check that could not be made.
        outcome.outcome = page.kind == PageKind::NoResults ? Outcome::NotFound : Outcome::Failed;
        return outcome;
    }
    if (const ResultRow* row = page.FoundRow()) {
        outcome.outcome = Outcome::Found;
        outcome.position = row->position;
        outcome.overallRank =
            static_cast<int64_t>(page.page - 1) * page.ProductCount() + row->position;
        outcome.title = row->title;
        outcome.link = row->link;
        outcome.ad = row->ad;
        return outcome;
    }
    outcome.outcome = Outcome::NotFound;
    return outcome;
}

RankOutcome RunRankCheck(const RankRequest& request, const EngineContext& context,
                         const PageObserver& onPage) {
    web::RegexObject re;
    if (request.mode == RankMode::SinglePage) {
        const PageValue page = ReadRankPage(
            request, context, re, web::ReadWholeNumber(request.pageText), request.pageText);
        if (onPage) {
            onPage(page);
        }
        return OutcomeOfPage(page);
    }
    RankOutcome outcome;
    int pagesRead = 0;
    for (int32_t p = 1; p <= request.pageCount; ++p) {
        // The list host is asked page after page; search pages are paced.
        const bool goOn = request.source == RankSource::KeywordSearch
                              ? context.Pause(web::RandomInRange(kWalkPauseLow, kWalkPauseHigh))
                              : context.Stop() != StopLevel::Now;
        if (!goOn) {
            outcome.outcome = Outcome::Failed;
            outcome.kind = PageKind::Failed;
            outcome.reason = FailureReason::Cancelled;
            break;
        }
        const PageValue page = ReadRankPage(request, context, re, p, web::NumberToText(p));
        ++pagesRead;
        if (onPage) {
            onPage(page);
        }
        outcome = OutcomeOfPage(page);
        // Any page without products ends the walk, whatever it was.
        if (outcome.outcome != Outcome::NotFound || page.rows.empty()) {
            break;
        }
        // Closing is seen before the next page and reads as cancelled there.
        if (p < request.pageCount && context.Stop() == StopLevel::AfterThisPage) {
            outcome.outcome = Outcome::Stopped;
            break;
        }
    }
    outcome.pagesRead = pagesRead;
    return outcome;
}

}  // namespace velmora::ranking
