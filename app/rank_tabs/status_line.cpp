#include "app/rank_tabs/status_line.h"

#include <algorithm>
#include <iterator>

#include "ranking/keyword/result_page.h"
#include "web/text.h"

namespace velmora::app {
namespace {

using ranking::FailureReason;
using ranking::PageKind;

// A failed page says why through its reason, so Failed has no text here.
constexpr KindText kKindTexts[] = {
    {PageKind::NoResults, "京东没有找到相关商品"},
    {PageKind::SignIn, "京东要求登录"},
    {PageKind::Verification, "出现安全验证页面"},
    {PageKind::RateLimit, "访问过于频繁，请稍后再试"},
    {PageKind::ScriptShell, "页面由脚本生成，没有商品"},
    {PageKind::Unreadable, "页面无法识别，没有读到商品"},
};

static_assert(ranking::kMaxProductsPerPage == 1000, "the text below names the cap");

constexpr ReasonText kReasonTexts[] = {
    {FailureReason::Timeout, "网络超时"},
    {FailureReason::Refused, "连接被拒绝"},
    {FailureReason::Dns, "找不到服务器，请检查网络"},
    {FailureReason::Tls, "安全连接失败"},
    {FailureReason::TooLarge, "页面过大，已放弃读取"},
    {FailureReason::TooManyProducts, "页面上的商品超过1000件，不像正常的商品列表"},
    {FailureReason::OffMarketplaceRedirect, "页面被转到了京东以外的网站"},
    {FailureReason::RedirectLoop, "页面反复跳转，无法打开"},
    {FailureReason::BadAddress, "地址无效，无法打开"},
    {FailureReason::BadEncoding, "页面内容无法解码"},
    {FailureReason::Cancelled, "已停止"},
    {FailureReason::Network, "网络错误，没有读到页面"},
    {FailureReason::BrowserCrashed, "浏览器页面进程意外退出，没有读到页面"},
    {FailureReason::Unsettled, "页面一直在变化，没能读完"},
};

// A failed page always has a reason; this covers one that somehow has none.
constexpr std::string_view kUnknownFailure = "网络错误，没有读到页面";
constexpr std::string_view kStoppedPrefix = "已停止，";
// The page showed other products than its own list reply named: the position
// stands as read, but a seller should look before trusting it.
constexpr std::string_view kListDiffers = "；页面显示的商品与页面收到的列表不一致，请打开页面核对";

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
    if (page.products == 0) {
        text += page.kind == PageKind::Failed ? TextOfReason(page.reason) : TextOfKind(page.kind);
        return text;
    }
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
    return browser.empty() ? std::string() : "（由" + std::string(browser) + "读取）";
}

std::string VerificationPageOf(const ranking::PageValue& page) {
    if (page.fetches.empty()) {
        return {};
    }
    const ranking::FetchRecord& last = page.fetches.back();
    const std::string& address = last.finalUrl.empty() ? last.url : last.finalUrl;
    const bool web = address.starts_with("http://") || address.starts_with("https://");
    return web ? address : std::string();
}

std::string OfferLinks(std::optional<ranking::PageKind> kind, bool throughBrowser,
                       std::string_view verificationPage) {
    const bool signInPage = kind == PageKind::SignIn;
    const bool browserOnly = signInPage || kind == PageKind::ScriptShell;
    auto link = [](std::string_view target, std::string_view text, bool offered) {
        std::string anchor =
            "<a href=\"" + std::string(target) + "\">" + std::string(text) + "</a>";
        return offered ? "<b>" + anchor + "</b>" : anchor;
    };
    std::string links = link(kOfferSignIn, "登录京东", signInPage);
    if (kind == PageKind::Verification && !verificationPage.empty()) {
        links += "　" + link(std::string(kOfferVerification) + AttributeText(verificationPage),
                             "打开验证页面", true);
    }
    if (throughBrowser) {
        links += "　" + link(kOfferPlain, "改回直接读取", false);
    } else if (browserOnly) {
        links += "　" + link(kOfferBrowser, "改用浏览器读取", true);
    }
    return links;
}

std::span<const KindText> PageKindTexts() {
    return kKindTexts;
}

std::span<const ReasonText> FailureReasonTexts() {
    return kReasonTexts;
}

std::string_view TextOfKind(PageKind kind) {
    if (kind == PageKind::Failed) {
        return kUnknownFailure;
    }
    const auto* it = std::find_if(std::begin(kKindTexts), std::end(kKindTexts),
                                  [&](const KindText& entry) { return entry.kind == kind; });
    return it == std::end(kKindTexts) ? TextOfKind(PageKind::Unreadable) : it->text;
}

std::string_view TextOfReason(FailureReason reason) {
    const auto* it = std::find_if(std::begin(kReasonTexts), std::end(kReasonTexts),
                                  [&](const ReasonText& entry) { return entry.reason == reason; });
    return it == std::end(kReasonTexts) ? kUnknownFailure : it->text;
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
            return std::string(TextOfReason(FailureReason::Cancelled));
        }
        return std::string(kStoppedPrefix) +
               StatusOf({outcome.pageText, outcome.kind, outcome.reason, outcome.pageProducts,
                         outcome.pageAds, false});
    }
    if (outcome.pagesRead == 0 && outcome.reason != FailureReason::Cancelled) {
        return std::string(kNoPagesStatus);
    }
    return std::nullopt;
}

}  // namespace velmora::app
