/*
 * Builds the competitor view from two check records. BestPlaces reduces a record's list to one
 * entry per SKU at its smallest rank, and Above decides which of those stood over the seller's
 * product. CompareCompetitors pairs the latest and previous maps by SKU to give each row a
 * movement, and CompetitorViewOf feeds it the first two records of a newest-first list.
 * CompetitorFields turns a row into one list of optional strings in kCompetitorFields order, and
 * both renderers walk that list, so TSV and JSON carry the same columns.
 */
#include "tracking/competitors.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "web/escape.h"

namespace velmora::tracking {
namespace {

// Each SKU at its best place of the list.
std::map<std::string, const ranking::ListedProduct*> BestPlaces(const CheckRecord& record) {
    // The pointers point into record.listed, so the map is only valid while the record lives;
    // callers copy what they keep.
    std::map<std::string, const ranking::ListedProduct*> places;
    for (const ranking::ListedProduct& product : record.listed) {
        if (product.sku.empty()) {
            continue;
        }
        // try_emplace keeps the first entry for a SKU, and a later duplicate replaces it only with
        // a smaller rank: an ad at rank 2 and the product at rank 7 give rank 2.
        auto [at, added] = places.try_emplace(product.sku, &product);
        if (!added && product.rank < at->second->rank) {
            at->second = &product;
        }
    }
    return places;
}

// Whether `product` stood above the seller's product in `record`: every
// product read does, when the check did not find it.
bool Above(const ranking::ListedProduct& product, const CheckRecord& record) {
    // The comparison is strict, so if the seller was found at rank 8, a product at rank 3 is above
    // it and one at rank 8 is not. A non-positive overallRank counts as not found.
    return record.outcome != ranking::Outcome::Found || record.overallRank <= 0 ||
           product.rank < record.overallRank;
}

}  // namespace

std::string_view MovementName(Movement movement) {
    switch (movement) {
        case Movement::New:
            return "new";
        case Movement::Up:
            return "up";
        case Movement::Down:
            return "down";
        case Movement::Same:
            return "same";
        case Movement::Out:
            return "out";
    }
    // Reached only for a value outside the enumerators; it falls back to "new", as MovementWord
    // does.
    return "new";
}

std::string_view MovementWord(Movement movement) {
    switch (movement) {
        case Movement::New:
            return "新进";
        case Movement::Up:
            return "上升";
        case Movement::Down:
            return "下降";
        case Movement::Same:
            return "持平";
        case Movement::Out:
            return "跌出";
    }
    return "新进";
}

CompetitorView CompareCompetitors(const CheckRecord& latest, const CheckRecord* previous) {
    CompetitorView view;
    const auto now = BestPlaces(latest);
    // With no previous record the map is empty, so every row above becomes New and the second loop
    // adds nothing, which also keeps it from dereferencing the null previous.
    const auto before = previous != nullptr
                            ? BestPlaces(*previous)
                            : std::map<std::string, const ranking::ListedProduct*>{};
    std::vector<Competitor> above;
    std::vector<Competitor> out;
    for (const auto& [sku, product] : now) {
        if (!Above(*product, latest)) {
            continue;
        }
        Competitor& row = above.emplace_back();
        row.sku = sku;
        row.title = product->title;
        row.ad = product->ad;
        row.now = *product;
        const auto was = before.find(sku);
        if (was == before.end()) {
            row.movement = Movement::New;
            continue;
        }
        row.previousRank = was->second->rank;
        // This is the former rank minus the current rank: a move from 9 to 4 gives 5, which is Up
        // by 5 places.
        const int64_t change = was->second->rank - product->rank;
        row.movement = change > 0 ? Movement::Up : change < 0 ? Movement::Down : Movement::Same;
        row.places = change > 0 ? change : -change;
    }
    // This collects SKUs that were above the seller before and are now either gone from the list
    // or no longer above it. A SKU that is still listed keeps its current place and the distance
    // moved; a gone one has no now and 0 places.
    for (const auto& [sku, product] : before) {
        if (!Above(*product, *previous)) {
            continue;
        }
        const auto is = now.find(sku);
        if (is != now.end() && Above(*is->second, latest)) {
            continue;
        }
        Competitor& row = out.emplace_back();
        row.sku = sku;
        row.title = product->title;
        row.ad = product->ad;
        row.previousRank = product->rank;
        row.movement = Movement::Out;
        if (is != now.end()) {
            row.now = *is->second;
            row.places = std::abs(is->second->rank - product->rank);
        }
    }
    // Every row in above has now set, and every row in out has previousRank set, so both
    // comparators dereference safely.
    std::sort(above.begin(), above.end(),
              [](const Competitor& a, const Competitor& b) { return a.now->rank < b.now->rank; });
    std::sort(out.begin(), out.end(), [](const Competitor& a, const Competitor& b) {
        return *a.previousRank < *b.previousRank;
    });
    view.rows = std::move(above);
    view.rows.insert(view.rows.end(), std::make_move_iterator(out.begin()),
                     std::make_move_iterator(out.end()));
    view.latest = latest;
    if (previous != nullptr) {
        view.previous = *previous;
    }
    return view;
}

CompetitorView CompetitorViewOf(const std::vector<CheckRecord>& newestFirst) {
    if (newestFirst.empty()) {
        return {};
    }
    // The pointer into the vector only has to live for the call, because CompareCompetitors copies
    // both records into the view.
    return CompareCompetitors(newestFirst[0], newestFirst.size() > 1 ? &newestFirst[1] : nullptr);
}

namespace {

// IsNumberField and the JSON renderer pick fields by index into this order: 1 is places, 3 to 6
// are rank through previous_rank, and 7 is ad.
constexpr std::string_view kCompetitorFields[] = {"movement", "places",   "sku",           "rank",
                                                  "page",     "position", "previous_rank", "ad",
                                                  "title",    "checked",  "compared_with"};

// A row's fields in kCompetitorFields order; nullopt where not known.
std::vector<std::optional<std::string>> CompetitorFields(const Competitor& row,
                                                         const CompetitorView& view) {
    const auto number = [](auto value) {
        return std::optional<std::string>(std::to_string(value));
    };
    const std::optional<std::string> none;
    // Places are given only for Up, Down and an Out row that is still listed. New, Same and an Out
    // row that is gone get none, which becomes an empty cell or null.
    return {std::string(MovementName(row.movement)),
            row.movement == Movement::Up || row.movement == Movement::Down ||
                    (row.movement == Movement::Out && row.now)
                ? number(row.places)
                : none,
            row.sku,
            row.now ? number(row.now->rank) : none,
            row.now ? number(row.now->page) : none,
            row.now ? number(row.now->position) : none,
            row.previousRank ? number(*row.previousRank) : none,
            row.ad ? "true" : "false",
            row.title,
            IsoLocal(view.latest->time),
            view.previous ? std::optional<std::string>(IsoLocal(view.previous->time)) : none};
}

bool IsNumberField(std::size_t field) {
    return field == 1 || (field >= 3 && field <= 6);
}

}  // namespace

std::string RenderCompetitorsTsv(const CompetitorView& view) {
    std::string out;
    for (std::string_view name : kCompetitorFields) {
        out += (out.empty() ? "" : "\t") + std::string(name);
    }
    out += '\n';
    for (const Competitor& row : view.rows) {
        const auto fields = CompetitorFields(row, view);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                out += '\t';
            }
            // An unknown field becomes an empty cell.
            out += web::TsvEscape(fields[i].value_or(""));
        }
        out += '\n';
    }
    return out;
}

std::string RenderCompetitorsJson(const CompetitorView& view) {
    std::string out;
    for (const Competitor& row : view.rows) {
        const auto fields = CompetitorFields(row, view);
        out += '{';
        for (std::size_t i = 0; i < fields.size(); ++i) {
            out += (i > 0 ? "," : "") + web::JsonString(kCompetitorFields[i]) + ':';
            if (!fields[i]) {
                out += "null";
            } else if (IsNumberField(i) || i == 7) {
                out += *fields[i];  // numbers, and ad as true or false
            } else {
                out += web::JsonString(*fields[i]);
            }
        }
        // Each object goes on its own line with no enclosing array, so a view without rows renders
        // as an empty string.
        out += "}\n";
    }
    return out;
}

}  // namespace velmora::tracking
