// The word library and the copy and clear buttons of the title tab.
#pragma once

#include <string_view>

#include "ui/controls.h"

namespace velmora::titles {

// Appends the whole hot-word list to the word library.
void AddHotWordsToLibrary(ui::Controls& window);

// Puts a box's text on the clipboard and says so; an empty box leaves the
// clipboard as it was.
void CopyBox(ui::Controls& window, std::string_view box);

void ClearBox(ui::Controls& window, std::string_view box);

}  // namespace velmora::titles
