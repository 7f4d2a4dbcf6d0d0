#include "browser/settle_watch.h"

#include <algorithm>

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
    const bool held = look.products > 0 || sinceLoad >= std::min(emptyHold_, bound_);
    if (stableLooks_ >= kStableLooks && held) {
        return SettleState::Settled;
    }
    return sinceLoad >= bound_ ? SettleState::Unsettled : SettleState::Building;
}

std::string LookScript() {
    // Cards are told from the markup's shape alone: their classes are hashed
    // names that change from build to build. Three screens a look: a shopper
    // flicking down the list, not reading it.
    return R"js((function () {
  function listCards() {
    var cards = [];
    var all = document.querySelectorAll('[data-sku]');
    for (var i = 0; i < all.length; i++) {
      var up = all[i].parentElement;
      if (!up || !up.closest('[data-sku]')) {
        cards.push(all[i]);
      }
    }
    var held = new Map();
    cards.forEach(function (card) {
      for (var e = card.parentElement; e; e = e.parentElement) {
        held.set(e, (held.get(e) || 0) + 1);
      }
    });
    var groups = new Map();
    var best = 0;
    cards.forEach(function (card) {
      var g = card.parentElement;
      while (g && g.parentElement && held.get(g) < 2) {
        g = g.parentElement;
      }
      var n = (groups.get(g) || 0) + 1;
      groups.set(g, n);
      best = Math.max(best, n);
    });
    return best;
  }
  var products = listCards() || document.querySelectorAll('.p-name').length;
  var root = document.scrollingElement || document.documentElement;
  var atBottom = root.scrollTop + window.innerHeight >= root.scrollHeight - 4;
  if (!atBottom) {
    window.scrollBy(0, window.innerHeight * 3);
  }
  return [products, atBottom, document.readyState === 'complete'];
})())js";
}

}  // namespace velmora::browser
