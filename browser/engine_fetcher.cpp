#include "browser/engine_fetcher.h"

#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <utility>

#include "web/cancel.h"

namespace velmora::browser {
namespace {

// What a waiting worker and the window thread share for one fetch.
struct Exchange {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    web::FetchResult result;
    FetchTrace trace;
};

web::FetchResult Failed(web::FetchFailure failure) {
    web::FetchResult result;
    result.failure = failure;
    result.cancelled = failure == web::FetchFailure::Cancelled;
    return result;
}

}  // namespace

EngineFetcher::EngineFetcher(PageLoader* loader, const EngineSetup& setup, RouteState route)
    : loader_(loader),
      cancel_(setup.cancel),
      route_(route),
      // Loading, scrolling and settling, with room to spare: the loader's own
      // bounds end a page well before this.
      userPageBudget_(setup.settleBound * 3) {}

std::chrono::steady_clock::time_point EngineFetcher::UserPageDeadline() const {
    return std::chrono::steady_clock::now() + userPageBudget_;
}

FetchTrace EngineFetcher::LastTrace() const {
    std::lock_guard lock(traceMutex_);
    return lastTrace_;
}

web::FetchResult EngineFetcher::Fetch(const web::FetchRequest& request) {
    PageLoader* loader = loader_.data();
    if (loader == nullptr || loader->thread() == QThread::currentThread()) {
        // On the window thread a wait would stop the very loop that loads the page.
        return Failed(web::FetchFailure::Network);
    }
    std::lock_guard serial(serial_);
    // Closing the program, or the seller's stop of this check.
    const auto cancelled = [this, &request] {
        return (cancel_ != nullptr && cancel_->IsCancelled()) ||
               (request.stop != nullptr && request.stop->IsCancelled());
    };
    if (cancelled()) {
        return Failed(web::FetchFailure::Cancelled);
    }
    if (route_ == RouteState::Unusable) {
        return Failed(kUnusableProxyFailure);
    }
    const auto deadline = request.deadline.value_or(UserPageDeadline());
    if (std::chrono::steady_clock::now() >= deadline) {
        return Failed(web::FetchFailure::Timeout);
    }
    auto exchange = std::make_shared<Exchange>();
    const bool posted = QMetaObject::invokeMethod(
        loader,
        [loader, request, exchange] {
            loader->Start(request, [exchange](web::FetchResult result, FetchTrace trace) {
                std::lock_guard lock(exchange->mutex);
                exchange->result = std::move(result);
                exchange->trace = trace;
                exchange->done = true;
                exchange->answered.notify_all();
            });
        },
        Qt::QueuedConnection);
    if (!posted) {
        return Failed(web::FetchFailure::Network);
    }
    // Closing or a stop wakes the wait at once instead of at the deadline.
    const auto wake = [exchange] {
        std::lock_guard lock(exchange->mutex);
        exchange->answered.notify_all();
    };
    web::CancelWakeup wakeup(cancel_, wake);
    web::CancelWakeup stopWakeup(request.stop, wake);
    std::unique_lock lock(exchange->mutex);
    const bool answered = exchange->answered.wait_until(
        lock, deadline, [&] { return exchange->done || cancelled(); });
    if (answered && exchange->done) {
        std::lock_guard traceLock(traceMutex_);
        lastTrace_ = exchange->trace;
        return std::move(exchange->result);
    }
    lock.unlock();
    // Given up: the loader drops the load when it gets to it. The worker does
    // not wait for that, so a closing window never waits on it either.
    QMetaObject::invokeMethod(
        loader, [loader] { loader->Abort(); }, Qt::QueuedConnection);
    return Failed(cancelled() ? web::FetchFailure::Cancelled : web::FetchFailure::Timeout);
}

}  // namespace velmora::browser
