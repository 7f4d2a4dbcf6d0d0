// What the tracking tab says, worked out without widgets: the cells of a
// tracked check's row and the plain words for a store that cannot be used.
#pragma once

#include <string>
#include <string_view>

#include "ranking/category/list_address.h"
#include "ranking/outcome_texts.h"
#include "tracking/check_record.h"
#include "tracking/check_store.h"

namespace velmora::app {

// The columns of the tracking list, in order.
struct TrackedRow {
    std::string name;
    std::string outcome;  // "找到", "前5页没有找到", "已停止…", "检查失败：网络超时"
    std::string place;    // "第3页第5位" for a found product
    std::string rank;     // the overall rank of a found product
    std::string change;   // against the last found record: "↑3", "↓12", "新上榜", "跌出"
    std::string checked;  // local time of the latest check
};

TrackedRow RowOf(const tracking::TrackedSummary& summary);

// The outcome of one record in plain words.
std::string OutcomeText(const tracking::CheckRecord& record);

// Why a check failed, from the record's page kind and reason names.
using ranking::FailureText;

// A chart point's record as plain text, for its tooltip: the time checked, the
// outcome in words, and for a found product its place, title and link, the
// texts unchanged.
std::string PointText(const tracking::CheckRecord& record);

// "2024-05-01 09:02", the wall-clock time the seller saw.
std::string LocalTimeText(const tracking::CheckTime& time);

// A store that cannot be opened or written, in plain words; empty for none.
std::string StoreProblemText(const tracking::StoreStatus& status);

// The refusal of a name for a tracked check, in plain words.
std::string NameRefusalText(tracking::StoreProblem problem, std::string_view name);

// Why a category list address is refused, in plain words naming the part at
// fault; empty for one that passed.
std::string ListAddressRefusalText(const ranking::ListAddressCheck& check,
                                   std::string_view listHost);

}  // namespace velmora::app
