// The program keeps its texts as UTF-8 std::string; Qt's widgets take QString.
#pragma once

#include <QString>

#include <string_view>

namespace velmora::app {

inline QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace velmora::app
