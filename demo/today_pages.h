// The pages of the marketplace as it answers since 2024: the passport host's
// sign-in form, result pages that a script fills from JSON halves, the halves
// themselves, and the verification page for clients that load too fast.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "marketplace_double/fake_pages.h"

namespace velmora::demo {

// The sign-in form, posting loginname, nloginpwd and ReturnUrl to `action`.
// `user` is written back into its field; `refused` adds the note that both
// fields must be filled.
std::string TodaySignInPage(std::string_view action, std::string_view returnAddress,
                            std::string_view user, bool refused);

// A signed-in result page as served: no products, an empty list
// <div id="J_goodsList"><ul class="gl-warp clearfix"></ul></div>, an empty
// hot-sales box <div id="J_promGoodsWrap_291" class="m-aside"> with its own <ul>,
// and a script that fills both from halves[0] when the page loads and from
// halves[1] when the shopper scrolls near the list's bottom.
struct ShellSetup {
    std::string keyword;              // as the shopper typed it
    std::string user;                 // who is signed in
    int userPage = 1;                 // the page box's number; below 1 the page shows no pager
    std::vector<std::string> halves;  // JSON addresses, in loading order
    std::string previous;             // the user page before; empty on the first
    std::string next;                 // the user page after; empty on the last
    std::string signOut;              // the address that ends the session
};
std::string SearchShellPage(const ShellSetup& setup);

// One half of a user page as JSON:
// {"keyword","page","s","count","items":[{"sku","ad","price","html"}],"hot":[...],"notice"}.
// Each item's html is one <li class="gl-item" data-sku> in the markup the
// marketplace writes since 2017; a product marked ad carries the 广告 flag and
// links through the ad host. The hot-sales entries go into the box outside the
// list. `notice` is the "nothing found" notice when there are no items.
struct HalfContent {
    std::string keyword;
    int page = 1;  // the marketplace page
    std::vector<testing::FakeProduct> items;
    std::vector<testing::FakeProduct> hot;
};
std::string HalfJson(const HalfContent& half);

// The JSON a half answers when nobody is signed in: where to sign in.
std::string SignInNeededJson(std::string_view signInAddress);

// One result item as the script puts it into the list; `index` is its place
// in the half, from 0.
std::string ResultItemMarkup(const testing::FakeProduct& product, int index);

// The verification page for a client that loaded result pages too fast; its
// link opens `retryAddress` again.
std::string TodayVerificationPage(std::string_view retryAddress);

}  // namespace velmora::demo
