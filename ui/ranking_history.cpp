/*
 * Computes a result row's rank across pages and writes ranking history lines from the main
 * window's current state. ReadDetail uses OverallRank to turn a list row and its tab's page box
 * into what a detail window shows. AddToHistory later reads the radio buttons, inputs and selected
 * row again through ReadEntry, builds the line with FormatHistoryLine, and appends it to the
 * history box. It then confirms with a message box. All access goes through Controls, so a closing
 * window reads every radio as unchecked and no line is added.
 */
#include "ui/ranking_history.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "ui/control_names.h"
#include "ui/window_layout.h"
#include "web/text.h"

namespace velmora::ui {
namespace {

// Page numbers are read as decimals; this is how close to 1 counts as page 1.
constexpr double kPageTolerance = 0.0000001;

// Column indexes shared by both result lists.
constexpr int kPositionColumn = 0;
constexpr int kTitleColumn = 1;
constexpr int kLinkColumn = 2;

// A radio button choice and the caption it puts into a history line.
struct Choice {
    std::string_view radio;
    std::string_view caption;
};

// The keyword tab captions both an order choice and a match choice; the category tab captions only
// the match.
struct KeywordChoice {
    Choice order;
    Choice match;
};

// Examined in this order; each pair of radio buttons admits one choice, so
// exactly one combination holds while the window is open.
constexpr std::array<KeywordChoice, 4> kKeywordChoices{{
    {{control::kSearchRelevanceRadio, "按相关性查询"},
     {control::kSearchTitleMatchRadio, "产品标题匹配"}},
    {{control::kSearchRelevanceRadio, "按相关性查询"},
     {control::kSearchSkuMatchRadio, "产品SKU匹配"}},
    {{control::kSearchSalesRadio, "按销量查询"}, {control::kSearchTitleMatchRadio, "产品标题匹配"}},
    {{control::kSearchSalesRadio, "按销量查询"}, {control::kSearchSkuMatchRadio, "产品SKU匹配"}},
}};

// Each radio can only be checked alone within its pair, so a category request adds at most one
// line.
constexpr std::array<Choice, 2> kCategoryChoices{{
    {control::kCategoryTitleMatchRadio, "产品标题匹配"},
    {control::kCategorySkuMatchRadio, "产品SKU匹配"},
}};

// The controls each tab's detail reads. SourceOf chooses between these two.
constexpr DetailSource kKeywordSource{control::kSearchList, control::kSearchPageBox,
                                      control::kSearchKeywordBox, control::kSearchConditionBox};
constexpr DetailSource kCategorySource{control::kCategoryList, control::kCategoryPageBox,
                                       control::kCategoryAddressBox,
                                       control::kCategoryConditionBox};

// Gathers everything but the captions. Rank and link come from the detail window, not recomputed,
// while the position cell is read from the list as it stands at the click.
HistoryEntry ReadEntry(Controls& window, DetailKind kind, int row, std::string_view rank,
                       std::string_view link, const Clock& clock) {
    const DetailSource& source = SourceOf(kind);
    HistoryEntry entry;
    entry.timeStamp = 时间_到文本(clock());
    entry.query = window.GetText(source.query);
    entry.condition = window.GetText(source.condition);
    entry.pageBox = window.GetText(source.pageBox);
    entry.position = window.CellText(source.list, row, kPositionColumn);
    entry.rank = rank;
    entry.link = link;
    return entry;
}

// Appends before the modal box opens, so the line is already in the history while the user reads
// the confirmation.
void Confirm(Controls& window, DetailKind kind, HistoryEntry entry) {
    window.AppendText(control::kHistoryBox, FormatHistoryLine(kind, entry));
    window.MessageBox(kPromptTitle, kHistoryAdded);
}

}  // namespace

const DetailSource& SourceOf(DetailKind kind) {
    return kind == DetailKind::Keyword ? kKeywordSource : kCategorySource;
}

// The 64-byte buffer holds the 19 characters of a stamp with a four-digit year; snprintf truncates
// anything longer. Month 3 prints as 03, because every field but the year is zero-padded to two
// digits.
std::string 时间_到文本(const LocalTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

std::string OverallRank(DetailKind kind, std::string_view pageBoxText, int pageProductCount,
                        std::string_view positionCell) {
    const double page = web::ReadNumber(pageBoxText);
    // A keyword page counts as first only within tolerance of 1. A category page also counts as
    // first when below 1, so page 0 keeps the cell text unchanged.
    const bool firstPage = kind == DetailKind::Keyword ? std::fabs(page - 1) <= kPageTolerance
                                                       : page - 1 <= kPageTolerance;
    if (firstPage) {
        return std::string(positionCell);
    }
    // Worked example: page box 3, 30 rows in the list and position 7 give (3-1)*30+7 = 67.
    return web::NumberToText((page - 1) * pageProductCount + web::ReadNumber(positionCell));
}

Detail ReadDetail(Controls& window, DetailKind kind, int row) {
    const DetailSource& source = SourceOf(kind);
    Detail detail;
    detail.rank = OverallRank(kind, window.GetText(source.pageBox), window.RowCount(source.list),
                              window.CellText(source.list, row, kPositionColumn));
    detail.title = window.CellText(source.list, row, kTitleColumn);
    detail.link = window.CellText(source.list, row, kLinkColumn);
    return detail;
}

// The position cell passes through ReadNumber and NumberToText, while the page box text is copied
// as typed.
std::string FormatHistoryLine(DetailKind kind, const HistoryEntry& entry) {
    std::string line = entry.timeStamp + "：[";
    if (kind == DetailKind::Keyword) {
        line += entry.orderCaption + "][" + entry.matchCaption + "]*搜索词：[";
    } else {
        line += entry.matchCaption + "]*类目：[";
    }
    line += entry.query + "]*匹配条件[" + entry.condition + "]*在[" + entry.pageBox + "页" +
            web::NumberToText(web::ReadNumber(entry.position));
    line += kind == DetailKind::Keyword ? "位]*关键词总排名：[" : "位]*类目总排名：[";
    // Two CR LF pairs end the line and leave an empty line after each entry, matching the edit
    // boxes' CR LF line breaks.
    line += entry.rank + "] *链接：" + entry.link + "\r\n\r\n";
    return line;
}

bool AddToHistory(Controls& window, DetailKind kind, int row, std::string_view rank,
                  std::string_view link, const Clock& clock) {
    bool added = false;
    // Every combination is tested, not just the first that matches. Because each radio pair admits
    // one choice, at most one fires, and none once the window is closing.
    if (kind == DetailKind::Keyword) {
        for (const KeywordChoice& choice : kKeywordChoices) {
            if (window.IsChecked(choice.order.radio) && window.IsChecked(choice.match.radio)) {
                HistoryEntry entry = ReadEntry(window, kind, row, rank, link, clock);
                entry.orderCaption = choice.order.caption;
                entry.matchCaption = choice.match.caption;
                Confirm(window, kind, std::move(entry));
                added = true;
            }
        }
    } else {
        for (const Choice& choice : kCategoryChoices) {
            if (window.IsChecked(choice.radio)) {
                HistoryEntry entry = ReadEntry(window, kind, row, rank, link, clock);
                entry.matchCaption = choice.caption;
                Confirm(window, kind, std::move(entry));
                added = true;
            }
        }
    }
    return added;
}

}  // namespace velmora::ui
