// A query's world for tests: the recording fake window, a fake marketplace on
// loopback, and a context whose pauses are recorded instead of slept.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/fake_pages.h"
#include "tests/support/fake_controls.h"
#include "ui/query_context.h"
#include "web/http_client.h"

namespace velmora::testing {

// What the result box says when a query could not be answered.
inline constexpr const char* kNoProduct = "查询出错,请重新查询或者咨询客服!";

class QueryFixture : public ::testing::Test {
  protected:
    QueryFixture();

    // The pauses the query asked for, in order.
    std::vector<int64_t> Pauses() const;

    // The value of query key `key` in a recorded request, or "" when absent.
    static std::string QueryValue(const ReceivedRequest& request, const std::string& key);

    // Products of marketplace result pages by their page number; a page not
    // listed is the marketplace's "nothing found" page.
    void ServeSearchPages(std::map<int, std::vector<FakeProduct>> pages);

    // Products of category list pages by their page number, each page with
    // its product list section, pager and side boxes.
    void ServeCategoryPages(std::map<int, std::vector<FakeProduct>> pages);

    // `count` products whose titles and SKUs name their page and place.
    static std::vector<FakeProduct> Products(int marketplacePage, int count);

    FakeMarketplace market;
    std::shared_ptr<FakeControls> window;
    std::shared_ptr<ui::QueryContext> context;

  private:
    mutable std::mutex mutex_;
    std::vector<int64_t> pauses_;
};

}  // namespace velmora::testing
