// The tracking list's words for each kind of outcome and change, and the
// refusals of a name.
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "app/tracking_tab/tracking_texts.h"

namespace velmora::app {
namespace {

using ranking::Outcome;

// Builds a Walk-mode record over 5 pages of 60 products with a fixed time. For Found, page and
// position come from the overall rank: rank 65 gives (64/60)+1 = page 2 and 64%60+1 = position 5.
// Every other outcome sits on page 3, the page the Stopped case reports having read to. The
// default rank of 0 only makes sense for outcomes other than Found.
tracking::CheckRecord Record(Outcome outcome, int64_t rank = 0) {
    tracking::CheckRecord record;
    record.time = {1714960400, 8 * 3600};  // 2024-05-06 09:53:20 in Beijing
    record.request.mode = ranking::RankMode::Walk;
    record.request.pageCount = 5;
    record.outcome = outcome;
    record.pageProducts = 60;
    record.kind = "products";
    if (outcome == Outcome::Found) {
        // Integer division keeps rank 60 on page 1 and puts rank 61 on page 2; for rank 80 this
        // gives page 2 and position 20.
        record.page = static_cast<int32_t>((rank - 1) / 60 + 1);
        record.pageText = std::to_string(record.page);
        record.position = static_cast<int>((rank - 1) % 60 + 1);
        record.overallRank = rank;
    } else {
        record.page = 3;
        record.pageText = "3";
    }
    return record;
}

// One parameterized case: the latest record, the last Found record (nullopt when there has never
// been a find), and the expected row. Only outcome, place, rank and change of the expected row are
// compared, so its other members stay empty.
struct RowCase {
    const char* name;
    tracking::CheckRecord last;
    std::optional<tracking::CheckRecord> lastFound;
    TrackedRow expected;
};

// A failing case names itself.
inline void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackedRowTest : public ::testing::TestWithParam<RowCase> {};

// The checked time is the same for every case because Record fixes the time, and the row shows it
// only to the minute.
TEST_P(TrackedRowTest, ShowsTheLatestOutcomeAndItsChange) {
    const RowCase& c = GetParam();
    tracking::TrackedSummary summary;
    summary.check.name = "手机壳";
    summary.last = c.last;
    summary.lastFound = c.lastFound;
    const TrackedRow row = RowOf(summary);
    EXPECT_EQ(row.outcome, c.expected.outcome);
    EXPECT_EQ(row.place, c.expected.place);
    EXPECT_EQ(row.rank, c.expected.rank);
    EXPECT_EQ(row.change, c.expected.change);
    EXPECT_EQ(row.checked, "2024-05-06 09:53");
}

// Kind and reason together choose the failure wording: kind "failed" with reason "timeout" reads
// as a network timeout. A kind the code does not know falls back to a generic network-error text
// instead of an empty one.
tracking::CheckRecord Failed(std::string kind, std::string reason) {
    tracking::CheckRecord record = Record(Outcome::Failed);
    record.kind = std::move(kind);
    record.reason = std::move(reason);
    return record;
}

// In SinglePage mode the not-found text names the requested page text "2", not the page count 5
// and not record.page 3.
tracking::CheckRecord SinglePageNotFound() {
    tracking::CheckRecord record = Record(Outcome::NotFound);
    record.request.mode = ranking::RankMode::SinglePage;
    record.request.pageText = "2";
    return record;
}

// A smaller rank is better: going from 68 to 65 shows ↑3, and going from 68 to 80 shows ↓12. Equal
// ranks read as flat, no earlier find reads as new, and NotFound after a find reads as dropped
// out. Stopped and Failed leave place, rank and change empty even when an earlier find exists.
INSTANTIATE_TEST_SUITE_P(Cases, TrackedRowTest,
                         ::testing::Values(RowCase{"up",
                                                   Record(Outcome::Found, 65),
                                                   Record(Outcome::Found, 68),
                                                   {"", "找到", "第2页第5位", "65", "↑3", ""}},
                                           RowCase{"down",
                                                   Record(Outcome::Found, 80),
                                                   Record(Outcome::Found, 68),
                                                   {"", "找到", "第2页第20位", "80", "↓12", ""}},
                                           RowCase{"same",
                                                   Record(Outcome::Found, 7),
                                                   Record(Outcome::Found, 7),
                                                   {"", "找到", "第1页第7位", "7", "持平", ""}},
                                           RowCase{"new",
                                                   Record(Outcome::Found, 7),
                                                   std::nullopt,
                                                   {"", "找到", "第1页第7位", "7", "新上榜", ""}},
                                           RowCase{"lost",
                                                   Record(Outcome::NotFound),
                                                   Record(Outcome::Found, 7),
                                                   {"", "前5页没有找到", "", "", "跌出", ""}},
                                           RowCase{"single page",
                                                   SinglePageNotFound(),
                                                   std::nullopt,
                                                   {"", "第2页没有找到", "", "", "", ""}},
                                           RowCase{"stopped",
                                                   Record(Outcome::Stopped),
                                                   Record(Outcome::Found, 7),
                                                   {"", "已停止（读到第3页）", "", "", "", ""}},
                                           RowCase{"timeout",
                                                   Failed("failed", "timeout"),
                                                   Record(Outcome::Found, 7),
                                                   {"", "检查失败：网络超时", "", "", "", ""}},
                                           RowCase{"sign-in",
                                                   Failed("sign-in", ""),
                                                   std::nullopt,
                                                   {"", "检查失败：京东要求登录", "", "", "", ""}},
                                           RowCase{"unknown kind",
                                                   Failed("something-new", ""),
                                                   std::nullopt,
                                                   {"", "检查失败：网络错误，没有读到页面", "", "",
                                                    "", ""}}),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // and hyphens become underscores, for example "unknown kind" becomes
                             // "unknown_kind".
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == ' ' || c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// The tooltip gives the time to the second and an outcome line with page, position, overall rank
// and the page's product count. Title and link follow verbatim, with quotes, tags, tab and emoji
// not escaped, and every line ends with a newline. A NotFound record without title or link gets
// only two lines. The Failed line reuses FailureText, so both places stay in step.
TEST(PointText, ATooltipShowsTheRecordWithItsTextsUnchanged) {
    tracking::CheckRecord found = Record(Outcome::Found, 65);
    found.title = "壳 \"A\", <b>1</b>\tTAB ]*😀";
    found.link = "https://item.jd.com/1.html?a=1&b=2";
    EXPECT_EQ(PointText(found),
              "2024-05-06 09:53:20\n"
              "找到：第2页第5位，总排名65（本页60件商品）\n"
              "壳 \"A\", <b>1</b>\tTAB ]*😀\n"
              "https://item.jd.com/1.html?a=1&b=2\n");
    EXPECT_EQ(PointText(Record(Outcome::NotFound)), "2024-05-06 09:53:20\n前5页没有找到\n");
    tracking::CheckRecord failed = Record(Outcome::Failed);
    failed.kind = "sign-in";
    EXPECT_EQ(PointText(failed),
              "2024-05-06 09:53:20\n检查失败：" + FailureText("sign-in", "") + "\n");
}

// A known engine adds one line naming the reader after the outcome. The record is reused, and only
// engine changes on each pass. The earlier NotFound record had no engine set and got no such line.
TEST(PointText, ATooltipNamesTheEngineThatReadThePagesWhereKnown) {
    tracking::CheckRecord record = Record(Outcome::NotFound);
    for (const auto& [engine, line] :
         {std::pair{"http", "读取：直接请求\n"}, std::pair{"builtin", "读取：内置浏览器\n"},
          std::pair{"chromium", "读取：Chromium\n"}}) {
        record.engine = engine;
        EXPECT_EQ(PointText(record), "2024-05-06 09:53:20\n前5页没有找到\n" + std::string(line))
            << engine;
    }
}

// With no last record the row keeps the name, says it has not been checked yet, and leaves every
// other column empty.
TEST(TrackedRow, ANeverCheckedOneSaysSoAndNothingElse) {
    tracking::TrackedSummary summary;
    summary.check.name = "新跟踪";
    const TrackedRow row = RowOf(summary);
    EXPECT_EQ(row.name, "新跟踪");
    EXPECT_EQ(row.outcome, "尚未检查");
    EXPECT_TRUE(row.place.empty() && row.rank.empty() && row.change.empty() && row.checked.empty());
}

// StoreProblemName labels which problem failed. A default-constructed argument gives an empty
// text, so callers can pass "no problem" and show nothing.
TEST(StoreProblemText, EveryProblemOfOpeningIsToldInWords) {
    using tracking::StoreProblem;
    for (StoreProblem problem :
         {StoreProblem::IsDirectory, StoreProblem::CannotOpen, StoreProblem::ReadOnly,
          StoreProblem::NewerSchema, StoreProblem::Damaged, StoreProblem::Busy,
          StoreProblem::DiskFull, StoreProblem::Failed}) {
        EXPECT_FALSE(StoreProblemText({problem, "detail"}).empty())
            << tracking::StoreProblemName(problem);
    }
    EXPECT_TRUE(StoreProblemText({}).empty());
}

}  // namespace
}  // namespace velmora::app
