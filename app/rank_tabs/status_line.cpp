/*
 * Words the status line after a rank query and builds the links shown beside it. PageStatusText
 * and EndStatusText both fill a PageFacts and pass it to StatusOf, so a live page and a finished
 * query are worded alike. A page with products is described by its counts; a page without products
 * is described by its failure reason or its kind. OfferLinks builds rich-text anchors whose
 * targets are the kOffer names, and its verification target uses VerificationPageOf's address,
 * escaped by AttributeText.
 */
#include "app/rank_tabs/status_line.h"

#include <algorithm>
#include <iterator>

#include "ranking/keyword/result_page.h"
#include "ranking/outcome_texts.h"
#include "web/text.h"

namespace velmora::app {
namespace {

using ranking::FailureReason;
using ranking::PageKind;

using ranking::TextOfKind;
using ranking::TextOfReason;

constexpr std::string_view kStoppedPrefix = "已停止，";
// The page showed other products than its own list reply named: the position
// stands as read, but a seller should look before trusting it.
constexpr std::string_view kListDiffers = "；页面显示的商品与页面收到的列表不一致，请打开页面核对";

// The shared input of StatusOf: a live page value and a finished outcome both reduce to these
// fields.
struct PageFacts {
    std::string_view pageText;
    PageKind kind = PageKind::Unreadable;
    FailureReason reason = FailureReason::None;
    int products = 0;
    int ads = 0;
    bool foundAd = false;  // the seller's product was found in a sponsored place
};

std::string StatusOf(const PageFacts& page) {
    std::string text = "第" + std::string(page.pageText) + "页：";
    // With no products the counts say nothing, so a Failed page shows its reason's words and any
    // other page its kind's words.
    if (page.products == 0) {
        text += page.kind == PageKind::Failed ? TextOfReason(page.reason) : TextOfKind(page.kind);
        return text;
    }
    // For example, 60 products with 4 ads on page 3 give "第3页：60件商品，其中4件广告".
    text += web::NumberToText(page.products) + "件商品";
    if (page.ads > 0) {
        text += "，其中" + web::NumberToText(page.ads) + "件广告";
    }
    if (page.foundAd) {
        text += "，找到的是广告位";
    }
    return text;
}

// An address as a double-quoted attribute's text: the label's rich text
// gives the link target back with these decoded.
std::string AttributeText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Each character is replaced on its own, so an '&' becomes "&amp;" once and no later case
    // escapes it again; "a&b" gives "a&amp;b".
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string ReadByText(std::string_view browser) {
    // An empty browser name gives an empty string, so appending it after a page text adds nothing.
    return browser.empty() ? std::string() : "（由" + std::string(browser) + "读取）";
}

std::string VerificationPageOf(const ranking::PageValue& page) {
    if (page.fetches.empty()) {
        return {};
    }
    const ranking::FetchRecord& last = page.fetches.back();
    // The landed address is preferred; the requested one is used only when finalUrl is empty.
    const std::string& address = last.finalUrl.empty() ? last.url : last.finalUrl;
    // Any other scheme gives an empty string, and OfferLinks then shows no verification link.
    const bool web = address.starts_with("http://") || address.starts_with("https://");
    return web ? address : std::string();
}

std::string OfferLinks(std::optional<ranking::PageKind> kind, bool throughBrowser,
                       std::string_view verificationPage) {
    // An empty optional compares unequal to every kind, so before any page is read no link is bold
    // and no browser offer appears.
    const bool signInPage = kind == PageKind::SignIn;
    const bool browserOnly = signInPage || kind == PageKind::ScriptShell;
    auto link = [](std::string_view target, std::string_view text, bool offered) {
        std::string anchor =
            "<a href=\"" + std::string(target) + "\">" + std::string(text) + "</a>";
        return offered ? "<b>" + anchor + "</b>" : anchor;
    };
    // The sign-in link is always present, and it is bold only after a sign-in page.
    std::string links = link(kOfferSignIn, "登录京东", signInPage);
    if (kind == PageKind::Verification && !verificationPage.empty()) {
        // Only the address is escaped; the other targets and texts are fixed constants.
        links += "　" + link(std::string(kOfferVerification) + AttributeText(verificationPage),
                             "打开验证页面", true);
    }
    // While the browser engine reads, the way back is offered; otherwise the browser is offered
    // only after a sign-in or script-shell page.
    if (throughBrowser) {
        links += "　" + link(kOfferPlain, "改回直接读取", false);
    } else if (browserOnly) {
        links += "　" + link(kOfferBrowser, "改用浏览器读取", true);
    }
    return links;
}

std::string PageStatusText(const ranking::PageValue& page) {
    const ranking::ResultRow* found = page.FoundRow();
    std::string text = StatusOf({page.pageText, page.kind, page.reason, page.ProductCount(),
                                 page.AdCount(), found != nullptr && found->ad});
    if (page.listCheck == ranking::ListCheck::Differs) {
        text += kListDiffers;
    }
    return text;
}

std::optional<std::string> EndStatusText(const ranking::RankOutcome& outcome) {
    if (outcome.outcome == ranking::Outcome::Stopped) {
        if (outcome.pagesRead == 0) {
            // A stop before any page was read has no page to describe, so only the cancel reason
            // shows.
            return std::string(TextOfReason(FailureReason::Cancelled));
        }
        return std::string(kStoppedPrefix) +
               StatusOf({outcome.pageText, outcome.kind, outcome.reason, outcome.pageProducts,
                         outcome.pageAds, false});
    }
    // A walk that read no page gets its own text, unless it was cancelled.
    if (outcome.pagesRead == 0 && outcome.reason != FailureReason::Cancelled) {
        return std::string(kNoPagesStatus);
    }
    // The last page's text stays on the line.
    return std::nullopt;
}

}  // namespace velmora::app
