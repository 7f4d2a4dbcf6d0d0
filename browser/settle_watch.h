// Deciding when a script-built page has finished building its list: the
// engine counts the products after each scroll, and the page is settled once
// it was scrolled to the bottom and the count stood still for a while.
#pragma once

#include <chrono>
#include <string>

namespace velmora::browser {

// One look at the page: how many product name blocks it holds, whether the
// view reached the bottom, and whether the document finished loading.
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

    explicit SettleWatch(std::chrono::milliseconds bound) : bound_(bound) {}

    // `sinceLoad` is the time since the page loaded.
    SettleState Look(const PageLook& look, std::chrono::milliseconds sinceLoad);

    int LastCount() const { return lastCount_; }
    int Looks() const { return looks_; }

  private:
    std::chrono::milliseconds bound_;
    int lastCount_ = -1;
    int stableLooks_ = 0;
    int looks_ = 0;
};

// The script run at each look: scrolls further down, as a shopper flicking
// through the list would, and answers [products, atBottom, complete].
std::string LookScript();

}  // namespace velmora::browser
