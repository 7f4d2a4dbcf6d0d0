#include "ranking/rank_engine.h"

#include <utility>

#include "ranking/category/category_pages.h"
#include "ranking/category/text_between.h"
#include "ranking/keyword/search_pages.h"
#include "web/random.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

// A page without products takes the kind of its first fetch: a fetch that
// failed says why, one that came back simply had no products.
void NameKind(PageValue& value) {
    if (!value.rows.empty()) {
        value.kind = PageKind::Products;
        value.reason = FailureReason::None;
        return;
    }
    const FailureReason first =
        value.fetches.empty() ? FailureReason::Network : value.fetches.front().reason;
    value.kind = first == FailureReason::None ? PageKind::NoProducts : PageKind::Failed;
    value.reason = first;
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
    bool overCap = false;
    value.page = page;
    value.pageText = pageText;
    if (request.source == RankSource::KeywordSearch) {
        const std::string keyword = EncodeKeyword(request.keyword);
        FetchedUserPage fetched = request.order == SearchOrder::Relevance
                                      ? FetchRelevancePage(context, keyword, page)
                                      : FetchSalesPage(context, keyword, page);
        value.fetches = std::move(fetched.halves);
        value.rows = ParseProducts(re, fetched.page, &overCap);
    } else {
        FetchedText text = FetchCategoryPage(context, request.listAddress, pageText);
        value.fetches.push_back(std::move(text.record));
        // Category titles keep their TABs.
        value.rows = ParseProducts(re, ProductListSection(text.text), TitleTabs::Keep, &overCap);
    }
    NameKind(value);
    if (overCap) {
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
    outcome.kind = page.kind;
    outcome.reason = page.reason;
    outcome.pagesRead = 1;
    if (page.rows.empty()) {
        outcome.outcome = Outcome::Failed;
        return outcome;
    }
    if (const ResultRow* row = page.FoundRow()) {
        outcome.outcome = Outcome::Found;
        outcome.position = row->position;
        outcome.overallRank =
            static_cast<int64_t>(page.page - 1) * page.ProductCount() + row->position;
        outcome.title = row->title;
        outcome.link = row->link;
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
        if (outcome.outcome != Outcome::NotFound) {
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
