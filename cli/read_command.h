// velmora-check read: saved result pages read as the engine reads them, so a
// seller (or we) can see what the program makes of a page.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "ranking/reading/page_reading.h"

namespace velmora::cli {

// Files beyond this are no result page; the same cap as a fetched body.
inline constexpr std::size_t kMaxSavedPageBytes = std::size_t{64} << 20;

// "kind: KIND" and the products as TSV: the header "position sku ad title",
// then one line per product, side-box products at position "side".
std::string RenderSavedPage(const ranking::SavedPageReading& reading);

// Reads each file and writes its reading to `out`, each under "file: NAME"
// when there are several; a file that cannot be read, or is no regular file
// (a pipe, a device, a folder), is named on `err` and the others are still
// read. Binary data reads as an unreadable page. kExitFailed when any file
// could not be read.
int ReadSavedPages(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace velmora::cli
