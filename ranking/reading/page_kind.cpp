#include "ranking/reading/page_kind.h"

#include <initializer_list>
#include <string>

#include "ranking/reading/html_scan.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

bool HoldsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
    for (const std::string_view phrase : phrases) {
        if (text.find(phrase) != npos) {
            return true;
        }
    }
    return false;
}

// ASCII markers, letter case ignored; give them in lower case.
bool HoldsAnyMarker(std::string_view text, std::initializer_list<std::string_view> markers) {
    for (const std::string_view marker : markers) {
        if (web::FindIgnoringAsciiCase(text, marker) != npos) {
            return true;
        }
    }
    return false;
}

std::string_view TitleOf(std::string_view page) {
    const std::size_t open = web::FindIgnoringAsciiCase(page, "<title");
    if (open == npos) {
        return {};
    }
    const std::size_t start = page.find('>', open);
    if (start == npos) {
        return {};
    }
    const std::size_t close = web::FindIgnoringAsciiCase(page, "</title", start);
    return page.substr(start + 1, (close == npos ? page.size() : close) - start - 1);
}

// The host and path of an address, lower case: "passport.jd.com/new/login.aspx".
std::string HostAndPath(std::string_view address) {
    const std::size_t scheme = address.find("://");
    std::string_view rest = scheme == npos ? address : address.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string lower(rest);
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower;
}

int Count(std::initializer_list<bool> signals) {
    int n = 0;
    for (const bool signal : signals) {
        n += signal ? 1 : 0;
    }
    return n;
}

// The marketplace sends a logged-out search to its passport host; the login
// page itself has a password form and says 登录 in its title.
bool IsSignIn(std::string_view page, std::string_view title, const std::string& landedAt) {
    if (landedAt.starts_with("passport.") || landedAt.find("/login") != npos) {
        return true;
    }
    return Count({title.find("登录") != npos,
                  HoldsAnyMarker(page, {"type=\"password\"", "type='password'", "type=password"}),
                  HoldsAnyMarker(page, {"id=\"formlogin\"", "name=\"loginname\"", "nloginpwd",
                                        "id=\"loginsubmit\""}),
                  HoldsAny(page, {"扫码登录", "账户登录", "密码登录", "短信登录"})}) >= 2;
}

// Risk and human-check pages: a slider or puzzle and a request to prove the
// shopper is a person.
bool IsVerification(std::string_view page, std::string_view title, const std::string& landedAt) {
    if (landedAt.find("risk_handler") != npos || landedAt.starts_with("cfe.m.")) {
        return true;
    }
    return Count({title.find("验证") != npos,
                  HoldsAny(page, {"安全验证", "人机验证", "验证一下", "请完成验证", "身份验证"}),
                  HoldsAny(page, {"拖动滑块", "向右滑动", "滑动验证", "拼图", "购物无忧"}),
                  HoldsAnyMarker(page, {"captcha", "jdjrv", "slide-verify", "verifycode"})}) >= 2;
}

bool IsRateLimit(std::string_view page, std::string_view title, long status) {
    const bool tooFrequent =
        HoldsAny(page, {"过于频繁", "访问频繁", "频繁访问", "请求频繁", "操作频繁", "太频繁"}) ||
        HoldsAnyMarker(page, {"too many requests", "rate limit"});
    if (status == 429) {
        return true;
    }
    return tooFrequent && Count({HoldsAny(page, {"稍后再试", "稍后重试", "请稍后", "休息一下"}),
                                 title.find("频繁") != npos, status == 403 || status == 503}) >= 1;
}

// Search pages and list pages share a result template; the marketplace's
// own "nothing found" page keeps it and puts a notice where the list was.
bool IsNoResults(std::string_view page) {
    return Count({HoldsAny(page, {"没有找到", "没找到", "未找到", "没有结果", "无搜索结果"}),
                  HoldsAnyMarker(page, {"notice-search", "ns-content", "check-error", "noresult",
                                        "no-result"}),
                  HoldsAnyMarker(page, {"j_goodslist", "id=\"plist\"", "gl-warp", "j_searchwrap",
                                        "j_bottompage", "class=\"list-h\""})}) >= 2;
}

// A page whose products a script would fetch and draw: little to read, scripts,
// a mount point for an application.
bool IsScriptShell(std::string_view page) {
    TagScanner scanner(page);
    std::size_t textStart = 0;
    std::size_t visible = 0;
    int scripts = 0;
    while (const auto tag = scanner.Next()) {
        for (std::size_t i = textStart; i < tag->begin; ++i) {
            const char c = page[i];
            visible += (c == ' ' || c == '\t' || c == '\n' || c == '\r') ? 0 : 1;
        }
        textStart = scanner.Position();
        scripts += (!tag->closing && tag->NameIs("script")) ? 1 : 0;
    }
    // About 300 Chinese characters; a page that lists products holds far more.
    const bool littleText = visible < 1000;
    return Count({scripts > 0 && littleText,
                  HoldsAnyMarker(page, {"id=\"root\"", "id=\"app\"", "id=\"__next\"",
                                        "data-reactroot", "__next_data__", "__initial_state__"}),
                  HoldsAnyMarker(page, {"<noscript", "enable javascript"}) ||
                      HoldsAny(page, {"启用JavaScript", "开启JavaScript"})}) >= 2;
}

}  // namespace

PageKind KindOfPageWithoutProducts(std::string_view page, const FetchRecord& fetch) {
    const std::string landedAt = HostAndPath(fetch.finalUrl);
    const std::string_view title = TitleOf(page);
    if (IsSignIn(page, title, landedAt)) {
        return PageKind::SignIn;
    }
    if (IsVerification(page, title, landedAt)) {
        return PageKind::Verification;
    }
    if (IsRateLimit(page, title, fetch.status)) {
        return PageKind::RateLimit;
    }
    if (IsNoResults(page)) {
        return PageKind::NoResults;
    }
    if (IsScriptShell(page)) {
        return PageKind::ScriptShell;
    }
    return PageKind::Unreadable;
}

}  // namespace velmora::ranking
