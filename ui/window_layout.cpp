/*
 * Holds the main window's static layout table and the lookups over it. Each entry gives a
 * control's name, its tab index or kBelowTabs, an optional parent group box, its kind, its initial
 * text, a rectangle, and optional trait flags. Some entries add a further number. The names are
 * the strings that control_names.h aliases. MainWindowControls exposes the whole table, and
 * FindControl finds one entry by name. EditBoxNames lists the edit-box entries in table order, and
 * InitialText gives a control's starting text for given marketplace hosts.
 */
#include "ui/window_layout.h"

#include <algorithm>

namespace velmora::ui {
namespace {

using K = ControlKind;

// Trait masks for scrolling text boxes: the title tab's word boxes scroll vertically, and the
// history box scrolls both ways.
constexpr unsigned kVScroll = kVerticalScrollBar;
// The status line and its links sit one pixel below the tab control and share its width. The line
// starts at x 4 and is the tab width minus 8 minus the links' width. The links start at the tab
// width minus 4 minus their own width, which leaves a 4-pixel margin at each outer edge.
constexpr unsigned kBothScroll = kVerticalScrollBar | kHorizontalScrollBar;

// Order matters: FindControl returns the first entry with a given name, so a repeated name would
// hide its later entries. EditBoxNames also follows this order. Radios 单选框1, 3 and 5 start
// checked, one in each pair, so exactly one keyword combination and one category match hold at
// start.
constexpr ControlEntry kControls[] = {
    // Tab 0: keyword search ranking.
    {"标签1", 0, "", K::Label, "(1)查询类型:", {5, 26, 79, 32}},
    {"单选框1", 0, "", K::RadioButton, "按相关性查询", {92, 28, 97, 32}, kChecked},
    {"单选框2", 0, "", K::RadioButton, "按销量查询", {208, 29, 82, 32}},
    {"标签2",
     0,
     "",
     K::Label,
     "(2)输入要搜索关键词:(如休闲裤,移动电源,笔记本等)",
     {5, 58, 288, 24}},
    {"编辑框1", 0, "", K::LineEdit, "", {7, 85, 193, 38}},
    {"按钮1", 0, "", K::Button, "单页查询", {207, 85, 81, 38}},
    {"标签3", 0, "", K::Label, "页码:", {7, 141, 32, 24}},
    {"编辑框2", 0, "", K::DigitBox, "1", {51, 137, 41, 28}},
    {"按钮2", 0, "", K::Button, "-", {104, 137, 33, 28}},
    {"按钮3", 0, "", K::Button, "+", {158, 137, 33, 28}},
    {"按钮7", 0, "", K::Button, "停止", {208, 137, 80, 28}},
    {"标签4", 0, "", K::Label, "查询关键词前:", {6, 189, 99, 16}},
    {"编辑框3", 0, "", K::DigitBox, "50", {104, 177, 41, 28}},
    {"标签5", 0, "", K::Label, "页", {162, 181, 17, 24}},
    {"按钮4", 0, "", K::Button, "多页查询", {209, 177, 80, 28}},
    {"分组框1", 0, "", K::GroupBox, "标题或SKU条件匹配", {8, 220, 280, 121}},
    {"单选框3", 0, "分组框1", K::RadioButton, "产品标题匹配", {7, 19, 114, 24}, kChecked},
    {"单选框4", 0, "分组框1", K::RadioButton, "产品SKU匹配", {177, 19, 90, 24}},
    {"标签6", 0, "分组框1", K::Label, "(3)请填入匹配条件:", {5, 46, 119, 24}},
    {"编辑框4", 0, "分组框1", K::TextBox, "", {6, 74, 266, 39}},
    {"编辑框5", 0, "", K::TextBox, "结果提示...", {9, 349, 280, 64}, kResultHint, 21},
    {"超级列表框1", 0, "", K::ResultList, "", {306, 29, 490, 336}},
    {"按钮14", 0, "", K::Button, "清除IE垃圾", {696, 389, 94, 23}},
    {"标签7", 0, "", K::Label, "公告", {7, 422, 785, 38}, kAnnouncementLabel},

    // Tab 1: category ranking.
    {"标签8", 1, "", K::Label, "(1)请输入类目页完整地址:(京东各类目分类地址)", {5, 31, 283, 16}},
    {"编辑框6",
     1,
     "",
     K::TextBox,
     "/list.html?cat=1315,1342,9736",
     {8, 61, 280, 31},
     kListHostPrefix},
    {"按钮8", 1, "", K::Button, "单页查询", {205, 103, 81, 38}},
    {"标签10", 1, "", K::Label, "页码:", {8, 117, 32, 24}},
    {"编辑框7", 1, "", K::DigitBox, "1", {46, 113, 41, 28}},
    {"按钮5", 1, "", K::Button, "-", {98, 113, 33, 28}},
    {"按钮6", 1, "", K::Button, "+", {147, 113, 33, 28}},
    {"标签12", 1, "", K::Label, "查询类目前:", {3, 167, 80, 24}},
    {"编辑框10", 1, "", K::DigitBox, "50", {82, 163, 41, 28}},
    {"标签13", 1, "", K::Label, "页 ", {129, 167, 20, 24}},
    {"按钮9", 1, "", K::Button, "多页查询", {154, 161, 68, 28}},
    {"按钮16", 1, "", K::Button, "停止", {240, 161, 48, 28}},
    {"分组框2", 1, "", K::GroupBox, "标题SKU条件匹配", {9, 211, 279, 128}},
    {"单选框5", 1, "分组框2", K::RadioButton, "产品标题匹配", {4, 22, 96, 24}, kChecked},
    {"单选框6", 1, "分组框2", K::RadioButton, "产品SKU匹配", {175, 26, 92, 16}},
    {"标签11", 1, "分组框2", K::Label, "(2)请填入匹配条件:", {2, 51, 136, 16}},
    {"编辑框8", 1, "分组框2", K::TextBox, "", {5, 75, 266, 39}},
    {"编辑框9", 1, "", K::TextBox, "结果提示...", {10, 348, 280, 64}, kResultHint, 19},
    {"超级列表框2", 1, "", K::ResultList, "", {298, 28, 494, 329}},
    {"按钮15", 1, "", K::Button, "清除IE垃圾", {679, 387, 94, 23}},
    {"标签9", 1, "", K::Label, "公告", {5, 423, 785, 38}, kAnnouncementLabel},

    // Tab 2: title optimisation.
    {"标签18", 2, "", K::Label, "请输入查询的词(如连衣裙,拉杆箱):", {6, 32, 201, 16}},
    {"编辑框16", 2, "", K::LineEdit, "", {7, 56, 145, 29}},
    {"按钮10", 2, "", K::Button, "查询", {156, 56, 60, 26}},
    {"标签17", 2, "", K::Label, "热搜词列表:", {7, 93, 64, 24}},
    {"按钮17", 2, "", K::Button, "加入词库", {156, 91, 59, 24}},
    {"编辑框17", 2, "", K::TextBox, "", {8, 118, 208, 199}, kVScroll},
    {"标签16", 2, "", K::Label, "相关词列表:", {6, 326, 75, 16}},
    {"编辑框14", 2, "", K::TextBox, "", {6, 345, 210, 106}, kVScroll},
    {"标签19", 2, "", K::Label, "关键词词库:", {218, 30, 79, 16}},
    {"按钮19", 2, "", K::Button, "清空", {389, 28, 48, 22}},
    {"编辑框15", 2, "", K::TextBox, "", {221, 53, 219, 400}, kVScroll},
    {"标签20",
     2,
     "",
     K::Label,
     "搜索关键词热卖排名标题：(优化可参考同行标题写法)",
     {452, 36, 311, 15}},
    {"标签22", 2, "", K::Label, "输入查询关键词:", {451, 60, 93, 19}},
    {"编辑框20", 2, "", K::LineEdit, "", {544, 57, 58, 24}},
    {"按钮18", 2, "", K::Button, "获取", {607, 53, 53, 25}},
    {"按钮21", 2, "", K::Button, "复制", {673, 53, 53, 25}},
    {"按钮23", 2, "", K::Button, "清空", {738, 53, 53, 25}},
    {"编辑框18", 2, "", K::TextBox, "", {450, 89, 342, 132}, kVScroll},
    {"标签21", 2, "", K::Label, "类目商品热卖排名第标题：", {448, 227, 144, 32}},
    {"按钮20", 2, "", K::Button, "获取", {604, 232, 53, 24}},
    {"按钮22", 2, "", K::Button, "复制", {671, 231, 53, 25}},
    {"按钮24", 2, "", K::Button, "清空", {736, 231, 53, 25}},
    {"标签23", 2, "", K::Label, "输入查询类目地址:", {449, 267, 106, 24}},
    {"编辑框21", 2, "", K::TextBox, "", {558, 265, 233, 28}},
    {"编辑框19", 2, "", K::TextBox, "", {454, 303, 338, 150}, kVScroll},

    // Tab 3: ranking history. The clear button lies over the box's lower right corner.
    {"编辑框13", 3, "", K::TextBox, "", {6, 27, 786, 410}, kBothScroll},
    {"按钮13", 3, "", K::Button, "清空", {747, 422, 46, 21}},

    // Under the tab control: what the marketplace answered to the last query.
    {"状态行1",
     kBelowTabs,
     "",
     K::Label,
     "",
     {4, kTabControlGeometry.height + 1, kTabControlGeometry.width - 8 - kStatusLinksWidth,
      kStatusLineHeight},
     kStatusLabel},
    {"状态链接1",
     kBelowTabs,
     "",
     K::Label,
     "",
     {kTabControlGeometry.width - 4 - kStatusLinksWidth, kTabControlGeometry.height + 1,
      kStatusLinksWidth, kStatusLineHeight},
     kStatusLinks},
};

}  // namespace

// A view over the static table, valid for the program's whole run.
std::span<const ControlEntry> MainWindowControls() {
    return kControls;
}

// A linear search by exact name that returns nullptr when no entry has that name.
const ControlEntry* FindControl(std::string_view name) {
    const auto* it = std::find_if(std::begin(kControls), std::end(kControls),
                                  [&](const ControlEntry& c) { return c.name == name; });
    return it == std::end(kControls) ? nullptr : it;
}

// Single-line, digit and multi-line boxes count as edit boxes; labels, buttons, radios, group
// boxes and result lists do not.
bool IsEditBox(ControlKind kind) {
    return kind == ControlKind::LineEdit || kind == ControlKind::DigitBox ||
           kind == ControlKind::TextBox;
}

// A fresh vector on each call, in table order, so 编辑框1, 编辑框2 and 编辑框3 come first.
std::vector<std::string_view> EditBoxNames() {
    std::vector<std::string_view> names;
    for (const ControlEntry& control : kControls) {
        if (IsEditBox(control.kind)) {
            names.push_back(control.name);
        }
    }
    return names;
}

// Only entries flagged kListHostPrefix get the hosts' list address in front. For example, 编辑框6
// starts as hosts.list followed by /list.html?cat=1315,1342,9736, and every other control starts
// with its table text.
std::string InitialText(const ControlEntry& control, const web::MarketplaceHosts& hosts) {
    if (control.traits & kListHostPrefix) {
        return hosts.list + std::string(control.text);
    }
    return std::string(control.text);
}

}  // namespace velmora::ui
