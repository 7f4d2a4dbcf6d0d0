/*
 * Holds what the seller is told for each kind of page without products and each fetch failure
 * reason, looked up either by enum value or by the machine names from page_value. Every lookup is
 * a linear scan of a small constant table. Anything the tables lack falls back to the generic
 * network-error text, or for a kind, to the Unreadable text.
 */
#include "ranking/outcome_texts.h"

#include <algorithm>
#include <iterator>

namespace velmora::ranking {
namespace {

// A failed page says why through its reason, so Failed has no text here.
constexpr KindText kKindTexts[] = {
    {PageKind::NoResults, "京东没有找到相关商品"},
    {PageKind::SignIn, "京东要求登录"},
    {PageKind::Verification, "出现安全验证页面"},
    {PageKind::RateLimit, "访问过于频繁，请稍后再试"},
    {PageKind::ScriptShell, "页面由脚本生成，没有商品"},
    {PageKind::Unreadable, "页面无法识别，没有读到商品"},
};

// The TooManyProducts text spells out the cap, so changing kMaxProductsPerPage stops the build
// until that text is changed too.
static_assert(kMaxProductsPerPage == 1000, "the text below names the cap");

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

}  // namespace

// Both spans view the static tables, so they stay valid for the whole run.
std::span<const KindText> PageKindTexts() {
    return kKindTexts;
}

std::span<const ReasonText> FailureReasonTexts() {
    return kReasonTexts;
}

std::string_view TextOfKind(PageKind kind) {
    // Failed has no table entry, so it is answered before the scan with the generic text.
    if (kind == PageKind::Failed) {
        return kUnknownFailure;
    }
    const auto* it = std::find_if(std::begin(kKindTexts), std::end(kKindTexts),
                                  [&](const KindText& entry) { return entry.kind == kind; });
    // An unlisted kind, such as Products, takes the Unreadable text. The recursion ends after one
    // step because Unreadable is in the table.
    return it == std::end(kKindTexts) ? TextOfKind(PageKind::Unreadable) : it->text;
}

std::string_view TextOfReason(FailureReason reason) {
    const auto* it = std::find_if(std::begin(kReasonTexts), std::end(kReasonTexts),
                                  [&](const ReasonText& entry) { return entry.reason == reason; });
    return it == std::end(kReasonTexts) ? kUnknownFailure : it->text;
}

std::string FailureText(std::string_view kindName, std::string_view reasonName) {
    // A failed fetch says why through its reason; a page the marketplace sent
    // instead of products through its kind.
    for (const ReasonText& entry : kReasonTexts) {
        // The reason is checked before the kind, so ("failed", "timeout") gives the timeout text.
        // An empty reason name, which is what None gives, skips straight to the kinds, so
        // ("sign-in", "") gives the sign-in text.
        if (!reasonName.empty() && FailureReasonName(entry.reason) == reasonName) {
            return std::string(entry.text);
        }
    }
    for (const KindText& entry : kKindTexts) {
        if (PageKindName(entry.kind) == kindName) {
            return std::string(entry.text);
        }
    }
    // Reached when neither name matches, for example ("failed", "") or ("products", "").
    return std::string(TextOfKind(PageKind::Failed));
}

}  // namespace velmora::ranking
