// A scripted marketplace HTTP/1.1 server on 127.0.0.1 for network tests. It
// records every request byte for byte, in order, per TCP connection, and can
// answer slowly, cut a body short or never answer at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "marketplace_double/http_exchange.h"

namespace velmora::testing {

class FakeMarketplace {
  public:
    // Starts listening on a port chosen by the OS; throws std::system_error on failure.
    FakeMarketplace();
    // Starts listening on `port` (0: chosen by the OS), for a server that outlives one test
    // and must be found again at a known address.
    explicit FakeMarketplace(std::uint16_t port);
    // Stops promptly, also with connections that are open, dripping or never answered:
    // their sockets are shut down, which the client sees as the server going away.
    ~FakeMarketplace();
    FakeMarketplace(const FakeMarketplace&) = delete;
    FakeMarketplace& operator=(const FakeMarketplace&) = delete;

    std::string BaseUrl() const;  // "http://127.0.0.1:PORT"
    std::uint16_t Port() const { return port_; }

    // Routes match the path exactly; the query plays no part. A later call for the
    // same path replaces the earlier one. Handlers run on connection threads.
    void Serve(const std::string& path, HttpReply reply);
    void Handle(const std::string& path, Handler handler);
    void SetFallback(Handler handler);  // default: 404 with a small HTML page

    std::vector<ReceivedRequest> Requests() const;  // every request, in arrival order
    std::vector<ReceivedRequest> RequestsFor(const std::string& path) const;
    int ConnectionCount() const;  // TCP connections accepted so far

    // Waits until at least `count` requests have arrived; false when `timeout` ran out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    class Connection;

    void AcceptLoop();
    void Record(const ReceivedRequest& request);
    Handler FindHandler(const std::string& path) const;

    int listenFd_ = -1;
    // Written once when stopping and never read, so every poll() on it wakes up.
    int wakeReadFd_ = -1;
    int wakeWriteFd_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    std::map<std::string, Handler> routes_;
    Handler fallback_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> connectionThreads_;
    bool stopping_ = false;

    std::thread acceptThread_;  // last, so it starts after everything above exists
};

}  // namespace velmora::testing
