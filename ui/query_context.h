// What every query receives: the window contract, the four shared variables,
// the marketplace's hosts, and the fetch session its checks read pages
// through. Shared by pointer so that windows opened from the main window may
// outlive it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "checks/fetch_session.h"
#include "ui/controls.h"
#include "web/hosts.h"

namespace velmora::ui {

class QueryContext {
  public:
    // With a fetch session of its own for `hosts`, which has no HTTP client yet.
    explicit QueryContext(std::shared_ptr<Controls> controls, web::MarketplaceHosts hosts = {});
    // `session` is not null.
    QueryContext(std::shared_ptr<Controls> controls, std::shared_ptr<checks::FetchSession> session);
    QueryContext(const QueryContext&) = delete;
    QueryContext& operator=(const QueryContext&) = delete;

    // The shared variables: plain 32-bit integers, each read and written whole.
    // No ordering between them is relied on.
    std::atomic<int32_t> pageRowCount{0};        // products on the page parsed last
    std::atomic<int32_t> keywordWalkActive{0};   // 1 while the keyword walk may go on
    std::atomic<int32_t> categoryWalkActive{0};  // 1 while the category walk may go on
    std::atomic<int32_t> detailRowIndex{0};      // row picked at the last list click, or -1

    Controls& Window() const { return *controls_; }
    const std::shared_ptr<Controls>& WindowPointer() const { return controls_; }

    const web::MarketplaceHosts& Hosts() const { return session_->Hosts(); }

    // Where queries fetch, pause and learn that the program is closing.
    checks::FetchSession& Session() const { return *session_; }
    // Once the main window closes, nothing more is shown or kept.
    bool IsClosing() const { return session_->IsClosing(); }

  private:
    std::shared_ptr<Controls> controls_;
    std::shared_ptr<checks::FetchSession> session_;
};

}  // namespace velmora::ui
