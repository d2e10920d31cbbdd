#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumNames.h"
#include "core/Json.h"

// Reading fields of outside JSON without exceptions: a missing key and a null read as Missing and
// leave the target alone; a value of the wrong kind reads as WrongType and leaves it alone too.
namespace keelwright::json_read {

enum class Got { Missing, Ok, WrongType };

// The value under `key` of an object, or nullptr when `obj` is not an object, has no such key or holds null.
const Json* Find(const Json& obj, std::string_view key);

// Integers: integral numbers, clamped into the target's range (finite fractional numbers are
// truncated toward zero first).
Got Read(const Json& value, int64_t& out);
Got Read(const Json& value, int32_t& out);
Got Read(const Json& value, float& out);  // finite numbers only
Got Read(const Json& value, bool& out);
Got Read(const Json& value, std::string& out);
// A list of strings. With `skipBad` elements that are not strings are dropped, otherwise any such
// element makes the whole list WrongType.
Got Read(const Json& value, std::vector<std::string>& out, bool skipBad = true);

// An enumeration given as its integer (which must name a member) or as its member name.
template <class E>
Got ReadEnum(const Json& value, E& out) {
    if (value.is_null()) return Got::Missing;
    if (value.is_string()) {
        const auto parsed = EnumParse<E>(value.get_ref<const std::string&>());
        if (!parsed) return Got::WrongType;
        out = *parsed;
        return Got::Ok;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX || !EnumIsDefined<E>(static_cast<int>(v))) return Got::WrongType;
        out = static_cast<E>(static_cast<int>(v));
        return Got::Ok;
    }
    return Got::WrongType;
}

template <class T>
Got Field(const Json& obj, std::string_view key, T& out) {
    const Json* value = Find(obj, key);
    return value ? Read(*value, out) : Got::Missing;
}

template <class E>
Got EnumField(const Json& obj, std::string_view key, E& out) {
    const Json* value = Find(obj, key);
    return value ? ReadEnum(*value, out) : Got::Missing;
}

}  // namespace keelwright::json_read
