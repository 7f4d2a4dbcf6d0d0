// The ranking history without a toolkit: a row's overall rank, the detail a
// result-list click shows, the time stamp, and the history lines themselves.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/controls.h"

namespace velmora::ui {

// Which result list a detail comes from: the search tab's or the category tab's.
enum class DetailKind { Keyword, Category };

// The main window's controls that a kind of detail reads.
struct DetailSource {
    std::string_view list;       // the result list
    std::string_view pageBox;    // the tab's page box
    std::string_view query;      // the keyword box, or the category address
    std::string_view condition;  // the match condition
};

const DetailSource& SourceOf(DetailKind kind);

inline constexpr std::string_view kHistoryAdded = "添加成功!";

// A moment of local wall-clock time, as the calendar shows it.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Gives the current local time; tests pass a fixed one.
using Clock = std::function<LocalTime()>;

// "yyyy-MM-dd HH:mm:ss": the year in full, every other field with two digits.
std::string 时间_到文本(const LocalTime& time);

// The rank across pages of the product in `positionCell` (a "页排名" cell) on
// page `pageBoxText`, when each page lists `pageProductCount` products. On the
// first page the cell's text is kept as it is; a category page of 0 or below
// is treated as the first.
std::string OverallRank(DetailKind kind, std::string_view pageBoxText, int pageProductCount,
                        std::string_view positionCell);

// What a detail window shows for one row of a result list.
struct Detail {
    std::string rank;
    std::string title;
    std::string link;

    friend bool operator==(const Detail&, const Detail&) = default;
};

// The detail of `row` (-1 for none) of the kind's list. The product count per
// page is the list's own row count: a query lists exactly the products of the
// page it shows, whereas the shared `pageRowCount` belongs to whichever query,
// of either tab, parsed last.
Detail ReadDetail(Controls& window, DetailKind kind, int row);

// The pieces of one history line, as they are read at the moment of the click.
struct HistoryEntry {
    std::string timeStamp;
    std::string orderCaption;  // keyword lines only
    std::string matchCaption;
    std::string query;      // the keyword, or the category address
    std::string condition;  // the match condition
    std::string pageBox;    // the page box's text, unchanged
    std::string position;   // the "页排名" cell of the selected row
    std::string rank;       // the detail window's rank box
    std::string link;       // the detail window's link box
};

// One history line, ending in an empty line.
std::string FormatHistoryLine(DetailKind kind, const HistoryEntry& entry);

// Appends the history line for the main window's current choices, inputs and
// selected `row` at the end of the history box and confirms it in a message
// box. Adds nothing when none of the kind's radio button combinations is
// selected (as once the window has started closing) and returns false then.
bool AddToHistory(Controls& window, DetailKind kind, int row, std::string_view rank,
                  std::string_view link, const Clock& clock);

}  // namespace velmora::ui
