#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// Lenient reading of servers' JSON answers: a missing key or a value of
// another type reads as nothing, never as an error.
namespace quillmet::JSONAccess {

using json = nlohmann::json;

// The answer when it is a JSON object.
inline std::optional<json> parseObject(std::string_view bytes) {
    json value = json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

// The value under `key` when `object` is an object holding it.
inline const json* member(const json* object, const char* key) {
    if (!object || !object->is_object()) return nullptr;
    auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

inline const json* objectAt(const json* object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// Any JSON number; true and false count as 1 and 0.
inline std::optional<double> number(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number()) return value->get<double>();
    return std::nullopt;
}

inline std::optional<bool> boolean(const json* value) {
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

} // namespace quillmet::JSONAccess
