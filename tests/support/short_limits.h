// HTTP client settings for tests: limits of seconds instead of the real 90, so
// a test that waits for a failure never waits long.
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
    return options;
}

}  // namespace velmora::testing
