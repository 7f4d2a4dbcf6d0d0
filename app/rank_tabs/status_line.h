// What the status line under the tabs says after a rank query: the
// marketplace's answer in plain words, read from the page values' kind,
// reason and counts. The hint boxes keep their fixed texts; this line is
// where the seller learns why a page had no products.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ranking/outcome_texts.h"
#include "ranking/page_value.h"

namespace velmora::app {

// The page kinds' and failure reasons' words, shared with the tracking tab
// and the CSV.
using ranking::FailureReasonTexts;
using ranking::KindText;
using ranking::PageKindTexts;
using ranking::ReasonText;
using ranking::TextOfKind;
using ranking::TextOfReason;

// Shown from the click until the first page arrives.
inline constexpr std::string_view kQueryingStatus = "正在查询…";
// A walk with a page count below 1 reads no page at all.
inline constexpr std::string_view kNoPagesStatus = "查询页数小于1，没有查询任何页面";

// The links beside the status line: sign-in always, the browser engine
// after a page that only a signed-in browser could read, the way back to
// plain fetching while the engine reads. Rich text; the link targets are the
// kOffer… names. A page kind of nothing: no page read yet.
inline constexpr std::string_view kOfferSignIn = "sign-in";
inline constexpr std::string_view kOfferBrowser = "browser";
inline constexpr std::string_view kOfferPlain = "plain";
// After a verification page: "打开验证页面", whose target is this prefix and
// the page's own address, so the seller can pass the check where a shopper
// would, in the sign-in window, and then run the query again.
inline constexpr std::string_view kOfferVerification = "verification:";
std::string OfferLinks(std::optional<ranking::PageKind> kind, bool throughBrowser,
                       std::string_view verificationPage = {});

// The address to pass a verification page at: the last exchange of the page,
// where it landed, when that is a web address; nothing otherwise.
std::string VerificationPageOf(const ranking::PageValue& page);

// "第3页：60件商品，其中4件广告" for a page with products; "第2页：京东要求登录"
// for one without; a note follows when the products read differ from the
// page's own list reply.
std::string PageStatusText(const ranking::PageValue& page);

// After a page's text, which browser read it: "（由Chromium 156读取）";
// nothing for a page read directly.
std::string ReadByText(std::string_view browser);

// What the line says once the query has ended, when that differs from the
// last page's text: the seller's stop, or a walk that read no page. Nothing
// when the last page's text stands (or the program is closing).
std::optional<std::string> EndStatusText(const ranking::RankOutcome& outcome);

}  // namespace velmora::app
