/*
 * Turns tracking data into the Chinese text the tracking tab shows: a record's outcome, a chart
 * point's detail, a list row, and the reasons a store or a write was refused. OutcomeText is the
 * common base: PointText and RowOf both start from it. RowOf also uses LocalTimeText for the row's
 * check time. The refusal functions return an empty string when there is nothing to say, so
 * callers can test for that.
 */
#include "app/tracking_tab/tracking_texts.h"

#include "app/rank_tabs/status_line.h"
#include "ranking/delivery_area.h"
#include "tracking/rank_change.h"
#include "tracking/record_export.h"
#include "web/text.h"

namespace velmora::app {

// A failed record gets its failure text, from its kind and reason, after a full-width colon; every
// other outcome is the result text alone.
std::string OutcomeText(const tracking::CheckRecord& record) {
    if (record.outcome == ranking::Outcome::Failed) {
        return tracking::ResultText(record) + "：" + FailureText(record.kind, record.reason);
    }
    return tracking::ResultText(record);
}

// Slices IsoLocal's fixed layout: characters 0–9 are the date and 11–18 the time, so
// "2024-05-01T09:02:03+08:00" starts the text as "2024-05-01 09:02:03". Then come the outcome and,
// only when Found, the page, position, overall rank, page size, title and link. Engine and
// delivery area lines are added only when set. The text always ends in a newline.
std::string PointText(const tracking::CheckRecord& record) {
    const std::string local = tracking::IsoLocal(record.time);
    std::string text = local.substr(0, 10) + " " + local.substr(11, 8) + "\n" + OutcomeText(record);
    if (record.outcome == ranking::Outcome::Found) {
        text += "：第" + web::NumberToText(record.page) + "页第" +
                web::NumberToText(record.position) + "位，总排名" +
                web::NumberToText(record.overallRank) + "（本页" +
                web::NumberToText(record.pageProducts) + "件商品）\n" + record.title + "\n" +
                record.link;
    }
    if (!record.engine.empty()) {
        text += "\n读取：" + std::string(tracking::EngineText(record.engine));
    }
    if (!record.request.area.empty()) {
        text += "\n配送至：" + ranking::DeliveryAreaName(record.request.area);
    }
    return text + "\n";
}

// The same slicing as PointText, but with 5 time characters, so seconds and offset are dropped:
// the example gives "2024-05-01 09:02".
std::string LocalTimeText(const tracking::CheckTime& time) {
    const std::string local = tracking::IsoLocal(time);  // 2024-05-01T09:02:03+08:00
    return local.substr(0, 10) + " " + local.substr(11, 5);
}

// A check never run fills only name and outcome. Place and rank are left empty unless the last
// outcome is Found.
TrackedRow RowOf(const tracking::TrackedSummary& summary) {
    TrackedRow row;
    row.name = summary.check.name;
    if (!summary.last) {
        row.outcome = "尚未检查";
        return row;
    }
    const tracking::CheckRecord& last = *summary.last;
    row.outcome = OutcomeText(last);
    if (last.outcome == ranking::Outcome::Found) {
        row.place = "第" + last.pageText + "页第" + web::NumberToText(last.position) + "位";
        row.rank = std::to_string(last.overallRank);
    }
    // The last found record is passed as null when there is none, so the change is judged against
    // nothing.
    const tracking::RankChange change =
        tracking::ChangeAgainstLastFound(&last, summary.lastFound ? &*summary.lastFound : nullptr);
    // New, Lost and Same get fixed words; other kinds take ChangeText's wording.
    switch (change.kind) {
        case tracking::ChangeKind::New:
            row.change = "新上榜";
            break;
        case tracking::ChangeKind::Lost:
            row.change = "跌出";
            break;
        case tracking::ChangeKind::Same:
            row.change = "持平";
            break;
        default:
            row.change = tracking::ChangeText(change);
            break;
    }
    row.checked = LocalTimeText(last.time);
    return row;
}

// None gives an empty string; problems not listed here fall to the generic text with the status
// detail.
std::string StoreProblemText(const tracking::StoreStatus& status) {
    using tracking::StoreProblem;
    switch (status.problem) {
        case StoreProblem::None:
            return {};
        case StoreProblem::IsDirectory:
            return "排名记录文件的位置是一个文件夹，无法打开（" + status.detail +
                   "）。排名跟踪暂不可用，其他功能照常使用。";
        case StoreProblem::CannotOpen:
            return "无法打开或创建排名记录文件（" + status.detail +
                   "）。排名跟踪暂不可用，其他功能照常使用。";
        case StoreProblem::ReadOnly:
            return "排名记录文件只能读取，不能写入：可以查看已有的记录，但不能添加或修改跟踪，"
                   "检查结果也不会保存。";
        case StoreProblem::NewerSchema:
            return "排名记录文件是新版本的程序写的，这个版本只能查看，不能修改，检查结果也不会保存"
                   "。";
        case StoreProblem::Damaged:
            return "排名记录文件已损坏，或者不是本程序的文件，程序没有改动它。排名跟踪暂不可用，"
                   "其他功能照常使用。";
        case StoreProblem::Busy:
            return "排名记录文件正被另一个程序占用，请稍后再打开这一页。";
        case StoreProblem::DiskFull:
            return "磁盘已满，排名记录无法保存。";
        default:
            return "排名记录文件出错（" + status.detail + "）。";
    }
}

// Only the three name problems have text; any other problem gives an empty string.
std::string NameRefusalText(tracking::StoreProblem problem, std::string_view name) {
    switch (problem) {
        case tracking::StoreProblem::EmptyName:
            return "请输入跟踪的名称，名称不能为空。";
        case tracking::StoreProblem::NameTaken:
            return "已经有名为“" + std::string(name) + "”的跟踪了，请换一个名称。";
        case tracking::StoreProblem::NoSuchName:
            return "没有名为“" + std::string(name) + "”的跟踪，它可能已被删除。";
        default:
            return {};
    }
}

// The host is shown as HostOf reduces listHost. The offending part is quoted in full-width marks
// for the messages that name it.
std::string ListAddressRefusalText(const ranking::ListAddressCheck& check,
                                   std::string_view listHost) {
    const std::string host = ranking::HostOf(listHost);
    const std::string part = "“" + check.part + "”";
    switch (check.problem) {
        case ranking::ListAddressProblem::None:
            return {};
        case ranking::ListAddressProblem::Empty:
            return "请填写类目地址。";
        case ranking::ListAddressProblem::NotWeb:
            return "类目地址应以 http:// 或 https:// 开头，而不是" + part + "。";
        case ranking::ListAddressProblem::OtherHost:
            return "类目地址应是 " + host + " 上的类目列表页，而不是" + part + "。";
        case ranking::ListAddressProblem::Spaces:
            return "类目地址中不能有空格。";
        case ranking::ListAddressProblem::NotAList:
            return "类目地址应是类目列表页 " + host + "/list.html?cat=…，而不是" + part + "。";
        case ranking::ListAddressProblem::NoCategory:
            return "类目地址中没有类目（cat=…），请从浏览器复制类目列表页的地址。";
        case ranking::ListAddressProblem::BadCategory:
            return "类目地址中的类目" + part + "应是以逗号分隔的数字。";
    }
    // Reached only for a problem value outside the listed cases.
    return {};
}

}  // namespace velmora::app
