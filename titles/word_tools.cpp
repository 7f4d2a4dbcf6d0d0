/*
 * Handlers for the title tab's word buttons. Each reads or writes window boxes through
 * ui::Controls and keeps no state of its own.
 */
#include "titles/word_tools.h"

#include <string>

#include "ui/control_names.h"

namespace velmora::titles {

void AddHotWordsToLibrary(ui::Controls& window) {
    const std::string words = window.GetText(ui::control::kHotWordBox);
    // An empty hot-word box appends nothing, so the library gets no blank addition.
    if (!words.empty()) {
        window.AppendText(ui::control::kWordLibraryBox, words);
    }
}

void CopyBox(ui::Controls& window, std::string_view box) {
    const std::string text = window.GetText(box);
    if (text.empty()) {
        window.MessageBox(ui::kInfoTitle, "没有内容怎么复制喔！");
        return;
    }
    window.SetClipboard(text);
    window.MessageBox(ui::kInfoTitle, "复制成功,请自行粘贴到记事本或者word文档!");
}

void ClearBox(ui::Controls& window, std::string_view box) {
    window.SetText(box, "");
}

}  // namespace velmora::titles
