#include "ui/window_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace velmora::ui {
namespace {

TEST(WindowLayout, NamesAreUniqueAndFindable) {
    std::set<std::string_view> seen;
    for (const ControlEntry& control : MainWindowControls()) {
        EXPECT_TRUE(seen.insert(control.name).second) << control.name;
        EXPECT_EQ(FindControl(control.name), &control);
    }
    EXPECT_EQ(FindControl("编辑框99"), nullptr);
}

TEST(WindowLayout, EveryControlFitsInsideItsContainer) {
    for (const ControlEntry& control : MainWindowControls()) {
        Rect outer{0, 0, kTabControlGeometry.width, kTabControlGeometry.height};
        if (!control.groupBox.empty()) {
            const ControlEntry* group = FindControl(control.groupBox);
            ASSERT_NE(group, nullptr) << control.name;
            EXPECT_EQ(group->kind, ControlKind::GroupBox) << control.name;
            EXPECT_EQ(group->tab, control.tab) << control.name;
            outer = Rect{0, 0, group->geometry.width, group->geometry.height};
        }
        const Rect& r = control.geometry;
        EXPECT_GE(r.x, 0) << control.name;
        EXPECT_GE(r.y, 0) << control.name;
        EXPECT_LE(r.x + r.width, outer.width) << control.name;
        EXPECT_LE(r.y + r.height, outer.height) << control.name;
        EXPECT_GE(control.tab, 0);
        EXPECT_LT(control.tab, static_cast<int>(kTabCaptions.size()));
    }
}

TEST(WindowLayout, EachRadioGroupOpensWithExactlyOneSelection) {
    std::map<std::pair<int, std::string_view>, int> checkedPerGroup;
    std::map<std::pair<int, std::string_view>, int> sizePerGroup;
    for (const ControlEntry& control : MainWindowControls()) {
        if (control.kind == ControlKind::RadioButton) {
            const auto group = std::make_pair(control.tab, control.groupBox);
            ++sizePerGroup[group];
            checkedPerGroup[group] += (control.traits & kChecked) ? 1 : 0;
        }
    }
    EXPECT_EQ(sizePerGroup.size(), 3u);
    for (const auto& [group, count] : sizePerGroup) {
        EXPECT_EQ(count, 2);
        EXPECT_EQ(checkedPerGroup[group], 1);
    }
}

TEST(WindowLayout, CategoryAddressFollowsTheConfiguredListHost) {
    web::MarketplaceHosts hosts;
    hosts.list = "http://127.0.0.1:8080";
    EXPECT_EQ(InitialText(*FindControl("编辑框6"), hosts),
              "http://127.0.0.1:8080/list.html?cat=1315,1342,9736");
    EXPECT_EQ(InitialText(*FindControl("编辑框2"), hosts), "1");
}

}  // namespace
}  // namespace velmora::ui
