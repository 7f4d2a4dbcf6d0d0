// The delivery area as the seller picks it: 京东默认 (the marketplace's own
// choice), one of the known cities, or an area code typed in.
#pragma once

#include <QComboBox>

#include <optional>
#include <string>

namespace velmora::app {

// A box showing `code`; editable, so another area's code can be typed.
QComboBox* MakeAreaBox(const std::string& code, QWidget* parent);

// The code the box names: empty for 京东默认; nothing for text that is
// neither a known city nor a code.
std::optional<std::string> AreaOfBox(const QComboBox& box);

// How the window names an area: "广东 广州", a code, or 京东默认 for none.
QString AreaText(const std::string& code);

}  // namespace velmora::app
