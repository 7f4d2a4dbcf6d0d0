// Builders for realistic marketplace pages and service replies, so tests can
// script a result page from a few products instead of pasting fixtures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

struct FakeProduct {
    std::string sku;
    // The markup between the name anchor's opening tag and its "</a>", written to the
    // page unchanged: nested tags, TABs and line breaks stay as given. Must not hold "</a>".
    std::string titleHtml;
    std::string link{};  // empty: "//item.jd.com/<sku>.html"
    std::string price = "99.00";
    // A sponsored item: marked 广告, and in the later markup its links go through the
    // ad host instead of the item address.
    bool ad = false;
};

struct PageStyle {
    bool crlf = false;      // CR LF line ends in the page's own markup (titles stay as given)
    bool capitals = false;  // product blocks written in capitals: <DIV CLASS="P-NAME"> ... </A>
    std::string metaCharset = "utf-8";
};

// The link a product's blocks carry.
std::string ProductLink(const FakeProduct& product);

// The ad host's click address for a product, as sponsored items link.
std::string AdLink(const FakeProduct& product);

// A title written for the older markup, made fit for the later one: there the
// whole title is the name block's <em>, so the older brand <em> becomes the
// keyword highlight the later pages use (<font class="skcolor_ljg">), and promo
// words the older title carried inline (<i class="promo-words">) are left out,
// for the writer to put after the <em>.
std::string LaterMarkupTitle(std::string_view titleHtml);

// One marketplace keyword result page. Each product is an <li class="gl-item"> whose
// name block is exactly <div class="p-name"> followed by the product's anchor, so the
// product pattern's link group is ProductLink() and its title group is titleHtml.
// Scripts, an image anchor before every name block, decoy blocks of other classes
// ("p-name p-name-type-2") and a pager surround them; none of those can match.
// Without products it is the marketplace's "nothing found" page: the same template
// with a notice where the list would be.
std::string SearchResultPage(const std::vector<FakeProduct>& products, PageStyle style = {});

// A keyword result page in the markup the marketplace has used since 2017: items
// <li data-sku class="gl-item"> whose name block is "p-name p-name-type-2", the title
// an <em> (titleHtml, its own <em> highlight written as <font> and inline promo words
// left out, after a 自营 badge on every third item) followed by promo words;
// ads marked <span class="p-promo-flag">广告</span>. A hot-sales box before the list holds
// LaterMarkupSideProducts(). The product pattern finds nothing on it.
std::string LaterMarkupPage(const std::vector<FakeProduct>& products, PageStyle style = {});

// The products of the later markup page's hot-sales box.
std::vector<FakeProduct> LaterMarkupSideProducts();

// Pages the marketplace sends instead of results, each with what such pages hold:
// the passport host's login form, a verification (risk) page, a "too frequent" notice
// in a script-built page, and a script-built page whose products never reach the HTML.
std::string SignInPage();
std::string VerificationPage();
std::string RateLimitPage();
std::string ScriptShellPage();

// One category list page. The product list section opens with <ul class="list-h"> and
// is followed by the pager with its "上一页" link. Side boxes before and after it hold
// CategorySideProducts() in the same block format, so only a parser that cuts the
// section finds exactly `products`. The first box's list is class="list-h clearfix".
// Without products the section is empty and a notice says nothing was found.
std::string CategoryListPage(const std::vector<FakeProduct>& products, PageStyle style = {});

// The products of the category page's side boxes, in page order (before, then after
// the product list section).
std::vector<FakeProduct> CategorySideProducts();

struct Suggestion {
    std::string amount;  // decimal digits, copied as is
    std::string keyword;
};

// The search-suggestion service's reply: a JSON array of objects that write
// "amount":N,"keyword":"W" side by side, plus a closing version object without them.
std::string SuggestionReply(const std::vector<Suggestion>& entries, bool upperCaseNames = false);

// The relational-search service's reply: the words joined by '*'.
std::string RelationalReply(const std::vector<std::string>& words, bool trailingStar = false);

}  // namespace velmora::testing
