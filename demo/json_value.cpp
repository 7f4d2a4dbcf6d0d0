/*
 * Turns a JSON text into a JsonValue tree, leaving the parsing itself to web::Json::Parse. ValueOf
 * then copies each node recursively into the plain struct, and objects keep their keys and values
 * in two parallel vectors in the order Members yields them. Find looks members up by key in that
 * copy.
 */
#include "demo/json_value.h"

#include "web/json.h"

namespace velmora::demo {
namespace {

// A node that none of the checks below match, such as null, keeps the default Type::Null.
JsonValue ValueOf(const web::Json& json) {
    JsonValue value;
    if (json.IsBool()) {
        value.type = JsonValue::Type::Boolean;
        value.boolean = json.Bool();
    } else if (json.IsNumber()) {
        value.type = JsonValue::Type::Number;
        value.number = json.Number();
    } else if (json.IsString()) {
        value.type = JsonValue::Type::String;
        value.text = json.String();
    } else if (json.IsArray()) {
        value.type = JsonValue::Type::Array;
        for (const web::Json& item : json.Items()) {
            value.items.push_back(ValueOf(item));
        }
    } else if (json.IsObject()) {
        value.type = JsonValue::Type::Object;
        for (const web::Json::Member& member : json.Members()) {
            // Both pushes happen together, so keys[i] always names items[i].
            value.keys.push_back(member.key);
            value.items.push_back(ValueOf(member.value));
        }
    }
    return value;
}

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
    if (type != Type::Object) {
        return nullptr;
    }
    // This is a linear scan, so with duplicate keys the first one in member order wins.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            return &items[i];
        }
    }
    return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    const std::optional<web::Json> json = web::Json::Parse(text);
    if (!json) {
        return std::nullopt;
    }
    return ValueOf(*json);
}

}  // namespace velmora::demo
