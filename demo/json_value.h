// A strict reader of JSON texts: what a browser's JSON.parse accepts, it reads;
// anything else is refused. The demo reads the bodies its pages' scripts send
// with it, and the tests read the demo's replies with it, so a reply the tests
// read is one the page's script can read too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::demo {

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };

    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;               // a string's value, in UTF-8
    std::vector<JsonValue> items;   // an array's elements, or an object's values
    std::vector<std::string> keys;  // an object's keys, beside its values in items

    // The value of an object's member; nothing when there is none or this is no object.
    const JsonValue* Find(std::string_view key) const;
};

// The value of a whole JSON text (white space around it allowed); nothing when
// the text is not JSON.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace velmora::demo
