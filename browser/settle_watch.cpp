#include "browser/settle_watch.h"

namespace velmora::browser {

SettleState SettleWatch::Look(const PageLook& look, std::chrono::milliseconds sinceLoad) {
    ++looks_;
    if (look.products == lastCount_ && look.atBottom && look.complete) {
        ++stableLooks_;
    } else {
        // The first look at the bottom counts as one: the count it saw may
        // already be the last.
        stableLooks_ = look.atBottom && look.complete ? 1 : 0;
    }
    lastCount_ = look.products;
    if (stableLooks_ >= kStableLooks) {
        return SettleState::Settled;
    }
    return sinceLoad >= bound_ ? SettleState::Unsettled : SettleState::Building;
}

std::string LookScript() {
    // Both the older name block and the later one carry the class p-name.
    // Three screens a look: a shopper flicking down the list, not reading it.
    return R"js((function () {
  var products = document.querySelectorAll('.p-name').length;
  var root = document.scrollingElement || document.documentElement;
  var atBottom = root.scrollTop + window.innerHeight >= root.scrollHeight - 4;
  if (!atBottom) {
    window.scrollBy(0, window.innerHeight * 3);
  }
  return [products, atBottom, document.readyState === 'complete'];
})())js";
}

}  // namespace velmora::browser
