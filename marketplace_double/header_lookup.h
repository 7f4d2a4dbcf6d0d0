// Finding header fields by name, ignoring letter case as HTTP does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "marketplace_double/http_exchange.h"

namespace velmora::testing {

bool SameHeaderName(std::string_view a, std::string_view b);

// The value of the first field called `name`, or nothing when there is none.
std::optional<std::string> HeaderValue(const HeaderList& headers, std::string_view name);
std::optional<std::string> HeaderValue(const ReceivedRequest& request, std::string_view name);

// How many fields are called `name`: a client must not, for instance, send two Cookie lines.
std::size_t HeaderCount(const ReceivedRequest& request, std::string_view name);

}  // namespace velmora::testing
