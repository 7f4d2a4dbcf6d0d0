// What a page without products, and a fetch that failed, are called in the
// seller's words: the status line, the tracking tab and the CSV all say the
// same.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ranking/page_value.h"

namespace velmora::ranking {

struct KindText {
    PageKind kind;
    std::string_view text;
};

struct ReasonText {
    FailureReason reason;
    std::string_view text;
};

// Every kind of a page without products, and every reason a fetch fails,
// with what the seller is told for it.
std::span<const KindText> PageKindTexts();
std::span<const ReasonText> FailureReasonTexts();

std::string_view TextOfKind(PageKind kind);
std::string_view TextOfReason(FailureReason reason);

// Why a check failed, from a record's page kind and reason names (as
// PageKindName and FailureReasonName give them).
std::string FailureText(std::string_view kindName, std::string_view reasonName);

}  // namespace velmora::ranking
