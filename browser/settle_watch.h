// Deciding when a script-built page has finished building its list: the
// engine counts the products after each scroll, and the page is settled once
// it was scrolled to the bottom and the count stood still for a while. A page
// that shows no product yet is given longer: a page built by script asks for
// its list only once it has loaded, and the answer may take a while.
#pragma once

#include <chrono>
#include <string>

namespace velmora::browser {

// One look at the page: how many products it shows (the cards of its result
// list, else its product name blocks), whether the view reached the bottom,
// and whether the document finished loading.
struct PageLook {
    int products = 0;
    bool atBottom = false;
    bool complete = false;
};

enum class SettleState {
    Building,   // look again after the next scroll
    Settled,    // read the page now
    Unsettled,  // still changing when the bound ran out
};

class SettleWatch {
  public:
    // Looks in a row that must agree, at the bottom of a complete document.
    static constexpr int kStableLooks = 3;

    // How long after loading a page without any product may still be building
    // its list, unless the bound is shorter.
    static constexpr std::chrono::milliseconds kEmptyHold{4000};

    explicit SettleWatch(std::chrono::milliseconds bound,
                         std::chrono::milliseconds emptyHold = kEmptyHold)
        : bound_(bound), emptyHold_(emptyHold) {}

    // `sinceLoad` is the time since the page loaded.
    SettleState Look(const PageLook& look, std::chrono::milliseconds sinceLoad);

    int LastCount() const { return lastCount_; }
    int Looks() const { return looks_; }

  private:
    std::chrono::milliseconds bound_;
    std::chrono::milliseconds emptyHold_;
    int lastCount_ = -1;
    int stableLooks_ = 0;
    int looks_ = 0;
};

// The script run at each look: scrolls further down, as a shopper flicking
// through the list would, and answers [products, atBottom, complete]. The
// products are the cards of the result list: elements carrying data-sku, one
// inside another counted once, in the element holding the most of them (each
// card belonging to the nearest element around it holding another card too),
// whatever their classes; on a page without any, its .p-name name blocks.
std::string LookScript();

}  // namespace velmora::browser
