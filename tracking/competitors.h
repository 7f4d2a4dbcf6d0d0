// The competitor view of a tracked check: the products ranked above the
// seller's at the latest check that listed products, and how each moved
// since the check before it. Worked out from the two checks' lists alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracking/check_record.h"

namespace velmora::tracking {

enum class Movement {
    New,   // not among the products the previous check read
    Up,    // a better (smaller) rank than at the previous check
    Down,  // a worse rank
    Same,
    Out,  // above the seller's product at the previous check, no longer
};

// Stable names ("new", "up", "down", "same", "out") and the tab's words
// (新进, 上升, 下降, 持平, 跌出).
std::string_view MovementName(Movement movement);
std::string_view MovementWord(Movement movement);

struct Competitor {
    std::string sku;
    std::string title;
    bool ad = false;
    // Where it stands at the latest check; none for one that left the
    // pages read.
    std::optional<ranking::ListedProduct> now;
    // Its rank at the previous check; none where it was not listed.
    std::optional<int64_t> previousRank;
    Movement movement = Movement::New;
    int64_t places = 0;  // how far up or down; 0 otherwise

    friend bool operator==(const Competitor&, const Competitor&) = default;
};

struct CompetitorView {
    std::optional<CheckRecord> latest;    // with its list; none: no check listed products
    std::optional<CheckRecord> previous;  // the check compared against
    // Ranked above the seller's product at the latest check (every product
    // read, when it was not found), best first; then those that were above
    // it at the previous check and are no longer, best former rank first.
    std::vector<Competitor> rows;
};

// `latest` and `previous` carry their lists; `previous` may be null. A
// product is known by its SKU; rows without one are left out, as nothing
// could follow them from one check to the next. A SKU listed twice (an ad
// and the product itself) counts at its better place.
CompetitorView CompareCompetitors(const CheckRecord& latest, const CheckRecord* previous);

// The view from the latest records with lists, newest first (as
// CheckStore::LatestListed gives them); empty when there is none.
CompetitorView CompetitorViewOf(const std::vector<CheckRecord>& newestFirst);

// The rows for scripts. TSV: a header line (movement, places, sku, rank,
// page, position, previous_rank, ad, title, checked, compared_with) and a
// line per row, empty cells for what is not known. JSON: one object per row
// and line, null for what is not known. Nothing but the header when no
// check listed products.
std::string RenderCompetitorsTsv(const CompetitorView& view);
std::string RenderCompetitorsJson(const CompetitorView& view);

}  // namespace velmora::tracking
