// HTTP client settings for tests: limits of seconds instead of the real 90, so
// a test that waits for a failure never waits long, and direct connections, so
// a proxy in the environment of whoever runs the tests never carries a
// request to a loopback server elsewhere.
#pragma once

#include <chrono>

#include "web/http_client.h"

namespace velmora::testing {

inline web::HttpClientOptions ShortLimitOptions(const web::CancelSource* cancel = nullptr) {
    web::HttpClientOptions options;
    options.connectTimeout = std::chrono::seconds(5);
    options.stallTimeout = std::chrono::seconds(2);
    options.totalTimeout = std::chrono::seconds(60);
    options.cancel = cancel;
    options.proxy = web::ProxyRoute{};
    return options;
}

}  // namespace velmora::testing
