// libcurl's URL parser with ownership: the parsed handle and the texts it hands
// out are freed by libcurl's own functions.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora::web {

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// One part of a parsed address, or nothing when the address has none.
inline std::optional<std::string> CurlUrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    std::string text(raw);
    curl_free(raw);
    return text;
}

}  // namespace velmora::web
