/*
 * Checks how QueryContext is built. A fresh one has its shared counters at zero, is not closing,
 * and holds a session whose Http and Fetcher are still null. Given hosts, it makes its own session
 * serving them. Given a FetchSession, it uses that very object.
 */
#include "ui/query_context.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/fake_controls.h"

namespace velmora::ui {
namespace {

TEST(QueryContext, SharedVariablesStartAtZero) {
    QueryContext context(std::make_shared<testing::FakeControls>());
    EXPECT_EQ(context.pageRowCount.load(), 0);
    EXPECT_EQ(context.keywordWalkActive.load(), 0);
    EXPECT_EQ(context.categoryWalkActive.load(), 0);
    EXPECT_EQ(context.detailRowIndex.load(), 0);
    EXPECT_FALSE(context.IsClosing());
    EXPECT_EQ(context.Session().Http(), nullptr);
    EXPECT_EQ(context.Session().Fetcher(), nullptr);
}

TEST(QueryContext, ItsOwnSessionServesTheHostsItWasGiven) {
    web::MarketplaceHosts hosts;
    hosts.search = "http://127.0.0.1:1";
    QueryContext context(std::make_shared<testing::FakeControls>(), hosts);
    EXPECT_EQ(context.Hosts().search, "http://127.0.0.1:1");
    EXPECT_EQ(context.Session().Hosts().search, "http://127.0.0.1:1");
}

TEST(QueryContext, AGivenSessionIsSharedAndItsClosingIsTheWindowsClosing) {
    auto session = std::make_shared<checks::FetchSession>();
    QueryContext first(std::make_shared<testing::FakeControls>(), session);
    QueryContext second(std::make_shared<testing::FakeControls>(), session);
    EXPECT_EQ(&first.Session(), session.get());
    EXPECT_EQ(&first.Session(), &second.Session());
    // Closing is read through the session: cancelling the shared session's Closing makes both
    // contexts report closing at once.
    session->Closing().Cancel();
    EXPECT_TRUE(first.IsClosing());
    EXPECT_TRUE(second.IsClosing());
}

}  // namespace
}  // namespace velmora::ui
