// Where the engine's pages come from: the plain HTTP client, or another way
// of fetching a page that answers with the same record.
#pragma once

#include <chrono>

#include "web/http_client.h"

namespace velmora::web {

class PageFetcher {
  public:
    virtual ~PageFetcher() = default;
    // Thread-safe; returns whatever happened as a value, never throws.
    virtual FetchResult Fetch(const FetchRequest& request) = 0;
    // When a user page started now must be read by, both halves together.
    virtual std::chrono::steady_clock::time_point UserPageDeadline() const = 0;
};

// The plain HTTP client behind the fetcher interface.
class HttpPageFetcher final : public PageFetcher {
  public:
    explicit HttpPageFetcher(HttpClient& client) : client_(client) {}
    FetchResult Fetch(const FetchRequest& request) override { return client_.Fetch(request); }
    std::chrono::steady_clock::time_point UserPageDeadline() const override {
        return web::UserPageDeadline(client_);
    }

  private:
    HttpClient& client_;
};

}  // namespace velmora::web
