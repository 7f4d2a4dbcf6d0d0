#include "titles/word_tools.h"

#include <string>

namespace velmora::titles {

void AddHotWordsToLibrary(ui::Controls& window) {
    const std::string words = window.GetText("编辑框17");
    if (!words.empty()) {
        window.AppendText("编辑框15", words);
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
