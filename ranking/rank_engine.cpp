#include "ranking/rank_engine.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Why a user page cannot be ranked although some of it was read. Its two
// marketplace pages make one list: with either half missing, the products of
// the other would stand at the wrong positions, or the product would seem
// absent when it stood in the half that was never read. A fetch that failed,
// or a half the marketplace answered with a block page, fails the whole page;
// a second half that lists nothing (the list ended) is no failure.
struct UnreadHalf {
    PageKind kind = PageKind::Failed;
    FailureReason reason = FailureReason::None;
};

bool BlocksReading(PageKind kind) {
    return kind == PageKind::SignIn || kind == PageKind::Verification ||
           kind == PageKind::RateLimit;
}

bool HalfListsProducts(web::RegexObject& re, std::string_view text) {
    return !ReadUserPageProducts(re, UserPageText{std::string(text), text.size()}).rows.empty();
}

std::optional<UnreadHalf> FindUnreadHalf(web::RegexObject& re, const FetchedUserPage& fetched) {
    for (const FetchRecord& half : fetched.halves) {
        if (half.reason != FailureReason::None) {
            return UnreadHalf{PageKind::Failed, half.reason};
        }
    }
    // A browser engine's page holds both halves in one.
    if (fetched.halves.size() < 2) {
        return std::nullopt;
    }
    const std::string_view text = fetched.page.text;
    const std::size_t split = std::min(fetched.page.secondStart, text.size());
    const std::string_view first = text.substr(0, split);
    const std::string_view second = text.substr(split);
    const bool firstListed = HalfListsProducts(re, first);
    const bool secondListed = HalfListsProducts(re, second);
    if (!firstListed && secondListed) {
        // The list does not begin where a shopper's would.
        const PageKind kind = KindOfPageWithoutProducts(first, fetched.halves.front());
        return UnreadHalf{kind == PageKind::NoResults ? PageKind::Unreadable : kind,
                          FailureReason::None};
    }
    if (firstListed && !secondListed) {
        const PageKind kind = KindOfPageWithoutProducts(second, fetched.halves.back());
        if (BlocksReading(kind)) {
            return UnreadHalf{kind, FailureReason::None};
        }
    }
    return std::nullopt;
}

// The page's own word on its list, where the engine saw it: the SKUs of the
// list replies behind the page, in order, against the products read. Only a
// page that was read whole is compared; one whose list was set aside (half
// read, or a flood) would differ for a reason the seller already sees.
ListCheck CheckAgainstReplies(const PageValue& value) {
    const bool readWhole = value.kind == PageKind::Products || value.kind == PageKind::NoResults ||
                           value.kind == PageKind::Unreadable ||
                           value.kind == PageKind::ScriptShell;
    std::optional<std::vector<std::string>> listed;
    for (const FetchRecord& fetch : value.fetches) {
        if (fetch.listedSkus) {
            if (!listed) {
                listed.emplace();
            }
            listed->insert(listed->end(), fetch.listedSkus->begin(), fetch.listedSkus->end());
        }
    }
    if (!listed || !readWhole) {
        return ListCheck::Unseen;
    }
    const bool same =
        std::equal(value.rows.begin(), value.rows.end(), listed->begin(), listed->end(),
                   [](const ResultRow& row, const std::string& sku) { return row.sku == sku; });
    return same ? ListCheck::Agrees : ListCheck::Differs;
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
    std::optional<UnreadHalf> unread;
    if (request.source == RankSource::KeywordSearch) {
        const std::string keyword = EncodeKeyword(request.keyword);
        FetchedUserPage fetched = request.order == SearchOrder::Relevance
                                      ? FetchRelevancePage(context, keyword, page)
                                      : FetchSalesPage(context, keyword, page);
        reading = ReadUserPageProducts(re, fetched.page);
        unread = FindUnreadHalf(re, fetched);
        value.fetches = std::move(fetched.halves);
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
    } else if (unread) {
        // Half a list is no list to rank in either; none of it is shown.
        value.rows.clear();
        value.kind = unread->kind;
        value.reason = unread->reason;
    }
    value.listCheck = CheckAgainstReplies(value);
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
    outcome.listed.reserve(page.rows.size());
    for (const ResultRow& row : page.rows) {
        outcome.listed.push_back(
            {page.page, row.position,
             static_cast<int64_t>(page.page - 1) * page.ProductCount() + row.position, row.sku,
             row.title, row.ad});
    }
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

namespace {

RankOutcome CheckPages(const RankRequest& request, const EngineContext& context,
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
    std::vector<ListedProduct> listed;
    // The check ends as stopped with what the pages read so far gave.
    const auto stopped = [&outcome, &listed] {
        outcome.outcome = Outcome::Stopped;
        outcome.listed = std::move(listed);
        return outcome;
    };
    const auto cancelled = [&outcome] {
        outcome.outcome = Outcome::Failed;
        outcome.kind = PageKind::Failed;
        outcome.reason = FailureReason::Cancelled;
    };
    for (int32_t p = 1; p <= request.pageCount; ++p) {
        // Both sources are paced: the marketplace answers a walk that reads
        // page after page without a pause with its rate-limit page.
        const bool paused = context.Pause(web::RandomInRange(kWalkPauseLow, kWalkPauseHigh));
        const StopLevel stop = context.Stop();
        if (stop == StopLevel::AfterThisPage) {
            // Stopped before this page began: no page is under way.
            outcome.pagesRead = pagesRead;
            return stopped();
        }
        if (!paused || stop == StopLevel::Now) {
            cancelled();
            break;
        }
        const PageValue page = ReadRankPage(request, context, re, p, web::NumberToText(p));
        if (page.reason == FailureReason::Cancelled && context.Stop() == StopLevel::AfterThisPage) {
            // The seller's stop cut off a page that did not answer in time:
            // it is neither shown nor counted.
            outcome.pagesRead = pagesRead;
            return stopped();
        }
        ++pagesRead;
        if (onPage) {
            onPage(page);
        }
        outcome = OutcomeOfPage(page);
        listed.insert(listed.end(), std::make_move_iterator(outcome.listed.begin()),
                      std::make_move_iterator(outcome.listed.end()));
        // Any page without products ends the walk, whatever it was.
        if (outcome.outcome != Outcome::NotFound || page.rows.empty()) {
            break;
        }
        // A stop during the page lets it finish and be shown, then ends the walk.
        if (p < request.pageCount && context.Stop() == StopLevel::AfterThisPage) {
            outcome.outcome = Outcome::Stopped;
            break;
        }
    }
    outcome.pagesRead = pagesRead;
    outcome.listed = std::move(listed);
    return outcome;
}

}  // namespace

RankOutcome RunRankCheck(const RankRequest& request, const EngineContext& context,
                         const PageObserver& onPage) {
    EngineContext inArea = context;
    inArea.area = request.area;
    RankOutcome outcome = CheckPages(request, inArea, onPage);
    // Kept with the record: a rank read by a browser and one read by the
    // plain client may differ, and the seller should be able to tell.
    outcome.engine = context.fetcher != nullptr ? context.fetcher->EngineId() : std::string();
    return outcome;
}

}  // namespace velmora::ranking
