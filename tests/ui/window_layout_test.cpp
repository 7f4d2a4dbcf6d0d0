/*
 * Checks the main window's control table against what the rest of the program relies on. Each name
 * is unique and findable. Each alias constant names a control of the kind the code drives. Each
 * rectangle fits inside its tab page or group box. Only the status pair sits under the tabs, and
 * the status line is never saved. Each radio group opens with one choice, and the category address
 * follows the configured list host. Every test reads the one table MainWindowControls returns, so
 * a change to a single entry can fail several tests at once.
 */
#include "ui/window_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/control_names.h"

namespace velmora::ui {
namespace {

// A repeated name makes the set insertion fail. The address comparison proves FindControl hands
// back the table entry itself, so two entries sharing a name could not both pass.
TEST(WindowLayout, NamesAreUniqueAndFindable) {
    std::set<std::string_view> seen;
    for (const ControlEntry& control : MainWindowControls()) {
        EXPECT_TRUE(seen.insert(control.name).second) << control.name;
        EXPECT_EQ(FindControl(control.name), &control);
    }
    // A name no entry carries gives nullptr rather than some fallback entry.
    EXPECT_EQ(FindControl("编辑框99"), nullptr);
}

// An alias the code drives must name a control the window creates, of the
// kind the code expects of it.
TEST(WindowLayout, EveryAliasNamesAControlOfTheExpectedKind) {
    // Each pair couples an alias constant with the ControlKind the code expects. A control renamed
    // or given another kind in the table then fails here instead of at run time.
    const std::pair<std::string_view, ControlKind> aliases[] = {
        {control::kSearchRelevanceRadio, ControlKind::RadioButton},
        {control::kSearchSalesRadio, ControlKind::RadioButton},
        {control::kSearchKeywordBox, ControlKind::LineEdit},
        {control::kSearchQueryButton, ControlKind::Button},
        {control::kSearchPageBox, ControlKind::DigitBox},
        {control::kSearchPageDownButton, ControlKind::Button},
        {control::kSearchPageUpButton, ControlKind::Button},
        {control::kSearchStopButton, ControlKind::Button},
        {control::kSearchWalkPagesBox, ControlKind::DigitBox},
        {control::kSearchWalkButton, ControlKind::Button},
        {control::kSearchTitleMatchRadio, ControlKind::RadioButton},
        {control::kSearchSkuMatchRadio, ControlKind::RadioButton},
        {control::kSearchConditionBox, ControlKind::TextBox},
        {control::kSearchHintBox, ControlKind::TextBox},
        {control::kSearchList, ControlKind::ResultList},
        {control::kSearchCleanerButton, ControlKind::Button},
        {control::kSearchAnnouncement, ControlKind::Label},
        {control::kCategoryAddressBox, ControlKind::TextBox},
        {control::kCategoryQueryButton, ControlKind::Button},
        {control::kCategoryPageBox, ControlKind::DigitBox},
        {control::kCategoryPageDownButton, ControlKind::Button},
        {control::kCategoryPageUpButton, ControlKind::Button},
        {control::kCategoryWalkPagesBox, ControlKind::DigitBox},
        {control::kCategoryWalkButton, ControlKind::Button},
        {control::kCategoryStopButton, ControlKind::Button},
        {control::kCategoryTitleMatchRadio, ControlKind::RadioButton},
        {control::kCategorySkuMatchRadio, ControlKind::RadioButton},
        {control::kCategoryConditionBox, ControlKind::TextBox},
        {control::kCategoryHintBox, ControlKind::TextBox},
        {control::kCategoryList, ControlKind::ResultList},
        {control::kCategoryCleanerButton, ControlKind::Button},
        {control::kCategoryAnnouncement, ControlKind::Label},
        {control::kHotWordQueryBox, ControlKind::LineEdit},
        {control::kHotWordQueryButton, ControlKind::Button},
        {control::kHotWordBox, ControlKind::TextBox},
        {control::kAddToLibraryButton, ControlKind::Button},
        {control::kRelatedWordBox, ControlKind::TextBox},
        {control::kWordLibraryBox, ControlKind::TextBox},
        {control::kClearLibraryButton, ControlKind::Button},
        {control::kKeywordTitlesQueryBox, ControlKind::LineEdit},
        {control::kKeywordTitlesButton, ControlKind::Button},
        {control::kCopyKeywordTitlesButton, ControlKind::Button},
        {control::kClearKeywordTitlesButton, ControlKind::Button},
        {control::kKeywordTitlesBox, ControlKind::TextBox},
        {control::kCategoryTitlesButton, ControlKind::Button},
        {control::kCopyCategoryTitlesButton, ControlKind::Button},
        {control::kClearCategoryTitlesButton, ControlKind::Button},
        {control::kCategoryTitlesAddressBox, ControlKind::TextBox},
        {control::kCategoryTitlesBox, ControlKind::TextBox},
        {control::kHistoryBox, ControlKind::TextBox},
        {control::kClearHistoryButton, ControlKind::Button},
        {control::kStatusLine, ControlKind::Label},
        {control::kStatusLinks, ControlKind::Label},
    };
    for (const auto& [name, kind] : aliases) {
        const ControlEntry* entry = FindControl(name);
        // ASSERT ends this test at the first missing name, since the next line dereferences the
        // result.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, kind) << name;
    }
}

// Coordinates are relative to the container. A control in a group box is measured against the
// box's width and height, any other against the tab control's. For example, x=10 with width 50 in
// a group 55 wide fails, because 60 > 55.
TEST(WindowLayout, EveryControlFitsInsideItsContainer) {
    for (const ControlEntry& control : MainWindowControls()) {
        if (control.tab == kBelowTabs) {
            continue;  // placed by the test of the status line
        }
        // With no group box the container is the tab page, taken as the tab control's full size
        // from origin zero.
        Rect outer{0, 0, kTabControlGeometry.width, kTabControlGeometry.height};
        if (!control.groupBox.empty()) {
            const ControlEntry* group = FindControl(control.groupBox);
            ASSERT_NE(group, nullptr) << control.name;
            // The named container must be a group box on the control's own tab, so its size is a
            // valid frame for the edge checks below.
            EXPECT_EQ(group->kind, ControlKind::GroupBox) << control.name;
            EXPECT_EQ(group->tab, control.tab) << control.name;
            outer = Rect{0, 0, group->geometry.width, group->geometry.height};
        }
        const Rect& r = control.geometry;
        EXPECT_GE(r.x, 0) << control.name;
        EXPECT_GE(r.y, 0) << control.name;
        // Edges may touch but not pass the container's edge: x + width equal to the width still
        // passes.
        EXPECT_LE(r.x + r.width, outer.width) << control.name;
        EXPECT_LE(r.y + r.height, outer.height) << control.name;
        // Every control except the status pair belongs to a real tab, indexed 0 to
        // kTabCaptions.size() - 1.
        EXPECT_GE(control.tab, 0);
        EXPECT_LT(control.tab, static_cast<int>(kTabCaptions.size()));
    }
}

// The window grows by the status line alone: it lies under the tab control,
// and it and its links, side by side, are the only controls there.
TEST(WindowLayout, TheStatusLineAndItsLinksAreTheOnlyControlsUnderTheTabs) {
    // Names are gathered in table order, so the equality below also requires the status line to
    // come before its links.
    std::vector<std::string_view> below;
    for (const ControlEntry& control : MainWindowControls()) {
        if (control.tab == kBelowTabs) {
            below.push_back(control.name);
        }
    }
    ASSERT_EQ(below, (std::vector<std::string_view>{control::kStatusLine, control::kStatusLinks}));
    const ControlEntry& links = *FindControl(control::kStatusLinks);
    // traits is a bit set; only the kStatusLinks bit is checked.
    EXPECT_TRUE(links.traits & kStatusLinks);
    // The same top edge, with the links starting at or past the status line's right edge, puts the
    // two side by side without overlap.
    EXPECT_EQ(links.geometry.y, FindControl(control::kStatusLine)->geometry.y);
    EXPECT_EQ(links.geometry.height, kStatusLineHeight);
    EXPECT_GE(links.geometry.x, FindControl(control::kStatusLine)->geometry.x +
                                    FindControl(control::kStatusLine)->geometry.width);
    EXPECT_LE(links.geometry.x + links.geometry.width, kTabControlGeometry.width);
    const ControlEntry& status = *FindControl(control::kStatusLine);
    EXPECT_TRUE(status.groupBox.empty());
    EXPECT_TRUE(status.traits & kStatusLabel);
    // The status line opens with no text.
    EXPECT_EQ(status.text, "");
    const Rect& r = status.geometry;
    EXPECT_EQ(r.height, kStatusLineHeight);
    EXPECT_GE(r.y, kTabControlGeometry.height);  // under the tab control, not over it
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.width, kTabControlGeometry.width);
    // The window's client area ends 2 pixels under the tab control, and as
    // far under the status line.
    EXPECT_LE(r.y + r.height, kTabControlGeometry.height + 2 + kStatusLineHeight);
    // The outer height is a fixed base plus the status line's height, so changing
    // kStatusLineHeight moves the window's height while the width and the tab control stay put.
    EXPECT_EQ(kMainWindowOuterHeight, 493 + kStatusLineHeight);
    EXPECT_EQ(kMainWindowOuterWidth, 809);
    // These values pin the tab control at y=3, 800 by 461, which the fit test above uses as the
    // page size.
    EXPECT_EQ(kTabControlGeometry, (Rect{0, 3, 800, 461}));
}

// The status line is no edit box: the settings file never keeps its text.
TEST(WindowLayout, TheStatusLineIsNotKeptInTheSettings) {
    // EditBoxNames lists the controls whose text the settings keep; neither status control may
    // appear in it.
    const auto boxes = EditBoxNames();
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), control::kStatusLine), boxes.end());
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), control::kStatusLinks), boxes.end());
}

// Groups are keyed by tab and group box name, so same-named group boxes on different tabs count as
// separate groups.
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
    // Three groups of exactly two buttons each, matching the six radio aliases listed above; a
    // seventh radio button anywhere fails one of these checks.
    EXPECT_EQ(sizePerGroup.size(), 3u);
    for (const auto& [group, count] : sizePerGroup) {
        EXPECT_EQ(count, 2);
        // Every key here was inserted into checkedPerGroup in the loop, so operator[] reads the
        // recorded count and adds nothing.
        EXPECT_EQ(checkedPerGroup[group], 1);
    }
}

// InitialText builds a control's opening text. For the category address it joins the configured
// list host with a fixed path and query, so a local host yields the address below. A control not
// built from a host keeps its fixed text, here "1".
TEST(WindowLayout, CategoryAddressFollowsTheConfiguredListHost) {
    web::MarketplaceHosts hosts;
    hosts.list = "http://127.0.0.1:8080";
    EXPECT_EQ(InitialText(*FindControl("编辑框6"), hosts),
              "http://127.0.0.1:8080/list.html?cat=1315,1342,9736");
    EXPECT_EQ(InitialText(*FindControl("编辑框2"), hosts), "1");
}

}  // namespace
}  // namespace velmora::ui
