// The main window as data: every control with its name, kind, tab, initial
// text and geometry, shared by the real window and the test double.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "web/hosts.h"

namespace velmora::ui {

enum class ControlKind {
    Label,
    Button,
    RadioButton,
    LineEdit,  // one-line edit box
    DigitBox,  // one-line edit box, typed input limited to 0-9 and '-', centred
    TextBox,   // multi-line edit box
    GroupBox,
    ResultList,  // report-style list with the three result columns
};

// Extra traits of a control, or-ed together.
enum ControlTrait : unsigned {
    kNoTrait = 0,
    kChecked = 1u << 0,  // radio button selected when the window opens
    kVerticalScrollBar = 1u << 1,
    kHorizontalScrollBar = 1u << 2,  // and therefore no word wrap
    kResultHint = 1u << 3,           // white on black, larger font
    kAnnouncementLabel = 1u << 4,    // red, wraps onto a second line
    kListHostPrefix = 1u << 5,       // initial text follows the marketplace's list host
    kStatusLabel = 1u << 6,          // one line of plain text that never wraps
    kStatusLinks = 1u << 7,          // links beside the status line (rich text)
};

// The tab of a control that lies on the window itself, under the tab control.
inline constexpr int kBelowTabs = -1;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct ControlEntry {
    std::string_view name;
    int tab = 0;  // or kBelowTabs
    // The group box the control lies in (its position is then relative to
    // the group box), or empty for a control placed on the tab itself.
    std::string_view groupBox;
    ControlKind kind = ControlKind::Label;
    std::string_view text;
    Rect geometry;  // relative to the tab control's top-left corner, or the group box's
    unsigned traits = kNoTrait;
    int fontPixelHeight = 0;  // 0: the platform's default font
};

struct ResultColumn {
    std::string_view caption;
    int width = 0;
};

inline constexpr std::string_view kMainWindowTitle = "Velmorav2.7 (build 2014.7.26)";
inline constexpr std::string_view kTabControlName = "高级选择夹1";
inline constexpr Rect kTabControlGeometry{0, 3, 800, 461};

// The status line under the tab control is ours: the window grows by its
// height and every other control keeps its place and size.
inline constexpr int kStatusLineHeight = 20;
// The links beside it (sign-in, the browser engine) take its right end.
inline constexpr int kStatusLinksWidth = 200;

inline constexpr int kMainWindowOuterWidth = 809;
inline constexpr int kMainWindowOuterHeight = 493 + kStatusLineHeight;
inline constexpr std::array<std::string_view, 4> kTabCaptions{" 搜索查询 ", " 类目查询 ",
                                                              " 标题优化 ", " 历史记录 "};

inline constexpr std::array<ResultColumn, 3> kResultColumns{
    {{"页排名", 55}, {"标题", 220}, {"链接", 220}}};

inline constexpr std::string_view kAnnouncement =
    "公告：如果需要对比结果,请用IE对比,排名不准请运行[一键清除IE垃圾]!";

// Every control of the main window, in creation order (later ones lie on top).
std::span<const ControlEntry> MainWindowControls();

const ControlEntry* FindControl(std::string_view name);

bool IsEditBox(ControlKind kind);

// The names of all edit boxes of the main window, in table order.
std::vector<std::string_view> EditBoxNames();

// The text a control shows when the window opens.
std::string InitialText(const ControlEntry& control, const web::MarketplaceHosts& hosts);

}  // namespace velmora::ui
