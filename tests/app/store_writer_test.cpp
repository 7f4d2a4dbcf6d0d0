// The window's store queue: jobs run in the order given, one at a time, off
// the calling thread, over one connection; a job learns when the store could
// not be opened; nothing is queued once no worker may start.
#include "checks/store_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/worker_launcher.h"
#include "tests/tracking/store_fixture.h"

namespace velmora::checks {
namespace {

namespace fs = std::filesystem;
using tracking::testing::ScratchFolder;

ranking::RankRequest Request(const std::string& keyword) {
    ranking::RankRequest request;
    request.keyword = keyword;
    request.condition = keyword;
    return request;
}

class StoreWriterTest : public ::testing::Test {
  protected:
    StoreWriter::StartWorker Start() {
        return [this](std::function<void()> routine) { return workers_.Start(std::move(routine)); };
    }

    ScratchFolder scratch_;
    web::CancelSource cancel_;
    app::WorkerLauncher workers_{cancel_};
};

TEST_F(StoreWriterTest, JobsRunInOrderOffTheCallingThreadOverOneConnection) {
    StoreWriter writer(scratch_ / "checks.sqlite3", Start());
    std::mutex mutex;
    std::vector<std::string> added;
    std::vector<tracking::CheckStore*> stores;
    const auto caller = std::this_thread::get_id();
    std::promise<void> hold;
    std::shared_future<void> held = hold.get_future().share();
    // The first job waits, so every later one is queued behind it.
    ASSERT_TRUE(writer.Post([held](tracking::CheckStore*, const tracking::StoreStatus&) {
        held.wait_for(std::chrono::seconds(30));
    }));
    for (const char* name : {"甲", "乙", "丙"}) {
        ASSERT_TRUE(writer.Post(
            [&, name](tracking::CheckStore* store, const tracking::StoreStatus& opened) {
                EXPECT_NE(std::this_thread::get_id(), caller);
                ASSERT_TRUE(store != nullptr) << opened.detail;
                EXPECT_TRUE(store->AddTracked(name, Request(name)).ok());
                std::lock_guard lock(mutex);
                added.push_back(name);
                stores.push_back(store);
            }));
    }
    EXPECT_TRUE(writer.Busy());
    EXPECT_EQ(workers_.RunningCount(), 1u);  // one worker drains the queue
    hold.set_value();
    workers_.StopAndJoin();
    EXPECT_FALSE(writer.Busy());
    EXPECT_EQ(added, (std::vector<std::string>{"甲", "乙", "丙"}));
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(stores[0], stores[2]);
    auto opened = tracking::CheckStore::Open(scratch_ / "checks.sqlite3");
    ASSERT_TRUE(opened.store);
    EXPECT_EQ(opened.store->TrackedChecks().value.size(), 3u);
}

TEST_F(StoreWriterTest, AStoreThatCannotBeOpenedIsToldToTheJob) {
    fs::create_directories(scratch_ / "a-folder");
    StoreWriter writer(scratch_ / "a-folder", Start());
    tracking::StoreStatus told;
    bool storeGiven = true;
    ASSERT_TRUE(writer.Post([&](tracking::CheckStore* store, const tracking::StoreStatus& opened) {
        storeGiven = store != nullptr;
        told = opened;
    }));
    workers_.StopAndJoin();
    EXPECT_FALSE(storeGiven);
    EXPECT_EQ(told.problem, tracking::StoreProblem::IsDirectory);
}

TEST_F(StoreWriterTest, AWorkerThatRunsAtOnceMayPostFromItsJobs) {
    // A start that runs the routine before it returns, as an immediate
    // executor would: the queue must not hold its lock across the start.
    StoreWriter* self = nullptr;
    StoreWriter writer(scratch_ / "checks.sqlite3", [](std::function<void()> routine) {
        routine();
        return true;
    });
    self = &writer;
    std::vector<int> order;
    auto done = std::async(std::launch::async, [&] {
        writer.Post([&](tracking::CheckStore*, const tracking::StoreStatus&) {
            order.push_back(1);
            self->Post(
                [&](tracking::CheckStore*, const tracking::StoreStatus&) { order.push_back(2); });
        });
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the queue deadlocked on its own start";
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(writer.Busy());
}

TEST_F(StoreWriterTest, NothingIsQueuedOnceNoWorkerMayStart) {
    workers_.StopAndJoin();  // the window is closing
    StoreWriter writer(scratch_ / "checks.sqlite3", Start());
    bool ran = false;
    EXPECT_FALSE(
        writer.Post([&ran](tracking::CheckStore*, const tracking::StoreStatus&) { ran = true; }));
    EXPECT_FALSE(writer.Busy());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fs::exists(scratch_ / "checks.sqlite3"));
}

}  // namespace
}  // namespace velmora::checks
