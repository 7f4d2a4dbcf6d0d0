// The stand-in window must behave like the real one where queries can tell.
#include "tests/support/fake_controls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace velmora::testing {
namespace {

using ui::MessageAnswer;
using ui::MessageButtons;

TEST(FakeControls, OpensLikeTheMainWindow) {
    // Only hosts.list is set. The 编辑框6 check shows the opening list address joins that host with
    // /list.html and a fixed category query.
    web::MarketplaceHosts hosts;
    hosts.list = "http://127.0.0.1:1";
    FakeControls window(hosts);
    // Opening state: radios 1, 3 and 5 checked and 2 not, the listed edit boxes holding their
    // texts, 按钮1 enabled, the list empty, and no misuse logged.
    EXPECT_TRUE(window.IsChecked("单选框1"));
    EXPECT_FALSE(window.IsChecked("单选框2"));
    EXPECT_TRUE(window.IsChecked("单选框3"));
    EXPECT_TRUE(window.IsChecked("单选框5"));
    EXPECT_EQ(window.GetText("编辑框2"), "1");
    EXPECT_EQ(window.GetText("编辑框10"), "50");
    EXPECT_EQ(window.GetText("编辑框5"), "结果提示...");
    EXPECT_EQ(window.GetText("编辑框6"), "http://127.0.0.1:1/list.html?cat=1315,1342,9736");
    EXPECT_TRUE(window.IsEnabled("按钮1"));
    EXPECT_EQ(window.RowCount("超级列表框1"), 0);
    EXPECT_TRUE(window.Misuses().empty());
}

// click is checked; clears must then be unchecked; untouched, from another group, must stay
// checked as the window opened it.
struct RadioCase {
    const char* click;
    const char* clears;
    const char* untouched;
};

void PrintTo(const RadioCase& c, std::ostream* os) {
    *os << c.click;
}

class FakeRadioGroups : public ::testing::TestWithParam<RadioCase> {};

TEST_P(FakeRadioGroups, CheckingOneClearsOnlyItsPartner) {
    FakeControls window;
    window.SetChecked(GetParam().click, true);
    EXPECT_TRUE(window.Checked(GetParam().click));
    EXPECT_FALSE(window.Checked(GetParam().clears));
    EXPECT_TRUE(window.Checked(GetParam().untouched));
}

// The groups are the pairs 1/2, 3/4 and 5/6: checking 单选框4 clears 单选框3 while 单选框1 stays checked.
INSTANTIATE_TEST_SUITE_P(Groups, FakeRadioGroups,
                         ::testing::Values(RadioCase{"单选框2", "单选框1", "单选框3"},
                                           RadioCase{"单选框4", "单选框3", "单选框1"},
                                           RadioCase{"单选框6", "单选框5", "单选框3"}));

TEST(FakeControls, MultiLineBoxesKeepLinesAsCrLf) {
    FakeControls window;
    // A multi-line box turns each \n, \r and \r\n into \r\n, both when set and when appended to.
    window.SetText("编辑框13", "a\nb\rc\r\nd");
    EXPECT_EQ(window.Text("编辑框13"), "a\r\nb\r\nc\r\nd");
    window.AppendText("编辑框13", "\ne");
    EXPECT_EQ(window.Text("编辑框13"), "a\r\nb\r\nc\r\nd\r\ne");
    window.SetText("编辑框1", "x\ny");  // a one-line box keeps what it is given
    EXPECT_EQ(window.Text("编辑框1"), "x\ny");
}

TEST(FakeControls, RowsHaveTheListsThreeColumns) {
    FakeControls window;
    // Extra cells are dropped and missing ones filled with empty strings. CellText on a row past
    // the end (row 5 of 2) gives an empty string.
    window.AddRow("超级列表框1", {"1", "标题", "http://x", "extra"});
    window.AddRow("超级列表框1", {"2"});
    EXPECT_EQ(window.Rows("超级列表框1"),
              (std::vector<std::vector<std::string>>{{"1", "标题", "http://x"}, {"2", "", ""}}));
    EXPECT_EQ(window.CellText("超级列表框1", 1, 0), "2");
    EXPECT_EQ(window.CellText("超级列表框1", 5, 0), "");
    window.ClearRows("超级列表框1");
    EXPECT_EQ(window.RowCount("超级列表框1"), 0);
}

// Ad marks live beside the cells: the cells read the same, and the marks
// go with the rows they were given for.
TEST(FakeControls, ReplacedRowsKeepTheirAdMarksBesideTheCells) {
    FakeControls window;
    window.AddRow("超级列表框1", {"9", "old", "old"});
    // The rows given with an ad flag each take the place of the earlier row "9", and the flagged
    // rows 0 and 2 become the list's ad marks.
    window.ReplaceRows("超级列表框1", {{{"1", "甲", "//item.jd.com/1.html"}, true},
                                       {{"2", "乙", "//item.jd.com/2.html"}, false},
                                       {{"3", "丙", "//item.jd.com/3.html"}, true}});
    EXPECT_EQ(window.Rows("超级列表框1"),
              (std::vector<std::vector<std::string>>{{"1", "甲", "//item.jd.com/1.html"},
                                                     {"2", "乙", "//item.jd.com/2.html"},
                                                     {"3", "丙", "//item.jd.com/3.html"}}));
    EXPECT_EQ(window.CellText("超级列表框1", 0, 1), "甲");
    EXPECT_EQ(window.AdRows("超级列表框1"), (std::vector<int>{0, 2}));
    EXPECT_TRUE(window.AdRows("超级列表框2").empty());
    // The call log must hold exactly one ReplaceRows call, carrying the same ad rows {0, 2}.
    std::vector<std::vector<int>> handedOver;
    for (const FakeControls::Call& call : window.Calls()) {
        if (call.op == FakeControls::Op::ReplaceRows) {
            handedOver.push_back(call.adRows);
        }
    }
    EXPECT_EQ(handedOver, (std::vector<std::vector<int>>{{0, 2}}));
    // A row added on its own is no ad; clearing drops the marks with the rows.
    window.AddRow("超级列表框1", {"4", "丁", "x"});
    EXPECT_EQ(window.AdRows("超级列表框1"), (std::vector<int>{0, 2}));
    window.ClearRows("超级列表框1");
    EXPECT_TRUE(window.AdRows("超级列表框1").empty());
}

TEST(FakeControls, WrongNamesAreNoticedAndChangeNothing) {
    FakeControls window;
    // Each misuse is logged as the operation and control name, in call order: an unknown box, a
    // row added to an edit box, and a checked query on a button, which also answers false.
    window.SetText("编辑框99", "x");
    window.AddRow("编辑框1", {"1"});
    EXPECT_FALSE(window.IsChecked("按钮1"));
    EXPECT_EQ(window.Misuses(),
              (std::vector<std::string>{"SetText 编辑框99", "AddRow 编辑框1", "IsChecked 按钮1"}));
    EXPECT_EQ(window.Text("编辑框1"), "");
}

TEST(FakeControls, MessageBoxesTakeScriptedAnswers) {
    FakeControls window;
    // A queued answer is used first. Once the queue is empty, a YesNo box gets Yes until
    // SetDefaultYesNoAnswer changes it, and a box given no buttons answers Ok. Every box is
    // recorded with its title and text.
    window.QueueAnswer(MessageAnswer::No);
    EXPECT_EQ(window.MessageBox("提示", "a", MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(window.MessageBox("提示", "b", MessageButtons::YesNo), MessageAnswer::Yes);
    window.SetDefaultYesNoAnswer(MessageAnswer::No);
    EXPECT_EQ(window.MessageBox("提示", "c", MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(window.MessageBox("信息：", "d"), MessageAnswer::Ok);
    ASSERT_EQ(window.Messages().size(), 4u);
    EXPECT_EQ(window.Messages()[3], (ui::MessageRequest{"信息：", "d"}));
}

TEST(FakeControls, AfterClosingEveryCallIsNeutral) {
    FakeControls window;
    // After BeginClosing, setters change nothing, getters give empty text or false, and a YesNo
    // box answers No; none of this is logged as misuse.
    window.BeginClosing();
    window.SetText("编辑框1", "late");
    window.SetClipboard("late");
    EXPECT_EQ(window.GetText("编辑框2"), "");
    EXPECT_FALSE(window.IsChecked("单选框1"));
    EXPECT_EQ(window.MessageBox("提示", "q", MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(window.Text("编辑框1"), "");
    EXPECT_EQ(window.Clipboard(), "");
    EXPECT_TRUE(window.Misuses().empty());
}

TEST(FakeControls, ObserverSeesEachCallOnTheCallersThread) {
    FakeControls window;
    std::vector<std::string> seen;
    // The SetText is made on a worker thread and the observer sees its text. The observer's own
    // SetEnabled call back into the window must complete and take effect.
    window.SetObserver([&](const FakeControls::Call& call) {
        if (call.op == FakeControls::Op::SetText) {
            seen.push_back(call.text);
            // Acting from inside the observer must not deadlock.
            window.SetEnabled("按钮1", false);
        }
    });
    std::thread worker([&] { window.SetText("编辑框5", "page 4"); });
    worker.join();
    EXPECT_EQ(seen, std::vector<std::string>{"page 4"});
    EXPECT_FALSE(window.Enabled("按钮1"));
}

}  // namespace
}  // namespace velmora::testing
