// The executable of the browser-cache cleaner, carried inside the program.
#pragma once

#include <span>

namespace velmora::resources {

// The complete cleaner executable, embedded when the program is built.
std::span<const unsigned char> CleanerImage();

}  // namespace velmora::resources
