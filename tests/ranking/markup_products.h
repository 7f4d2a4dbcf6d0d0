// The products the markup readers' tests expect: listed ones and side ones,
// each with the item address its SKU gives.
#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "ranking/reading/later_markup.h"

namespace velmora::ranking {

// Printed whole, so a failing case shows what was read.
inline void PrintTo(const MarkupProduct& p, std::ostream* os) {
    *os << "{" << (p.side ? "side " : "") << (p.ad ? "ad " : "") << "sku=" << p.sku << " title=\""
        << p.title << "\" link=" << p.link << "}";
}

// A product of the result list; one without a SKU has no item address.
inline MarkupProduct Main(std::string sku, std::string title, bool ad = false) {
    MarkupProduct p;
    p.ad = ad;
    p.link = sku.empty() ? std::string() : ItemAddress(sku);
    p.sku = std::move(sku);
    p.title = std::move(title);
    return p;
}

// A product outside the result list, never ranked.
inline MarkupProduct Side(std::string sku, std::string title) {
    MarkupProduct p = Main(std::move(sku), std::move(title));
    p.side = true;
    return p;
}

}  // namespace velmora::ranking
