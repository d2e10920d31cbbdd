/*
 * Converts single JSON values to C++ types and reports the outcome as a Got code instead of
 * throwing. Each overload handles null first, then checks the kind, and writes `out` only when it
 * returns Ok, so a caller's default survives bad input. Numbers too large for the target are
 * clamped, not refused.
 */
#include "core/JsonRead.h"

#include <cmath>
#include <limits>

namespace keelwright::json_read {

// The result points into `obj`, so it is valid only while that object lives and is not changed.
const Json* Find(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

Got Read(const Json& value, int64_t& out) {
    if (value.is_null()) return Got::Missing;
    // Must come before the signed test, which the library also answers with true for unsigned
    // numbers; read as int64_t, a value above INT64_MAX would turn negative.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        out = v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
        return Got::Ok;
    }
    if (value.is_number_integer()) {
        out = value.get<int64_t>();
        return Got::Ok;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The limits are tested before the cast because converting an out-of-range double to an
        // integer is undefined. In range, -2.7 becomes -2.
        if (!std::isfinite(d)) return Got::WrongType;
        // 2^63 is exactly representable; anything at or beyond it clamps.
        if (d >= 9223372036854775807.0) out = INT64_MAX;
        else if (d <= -9223372036854775808.0) out = INT64_MIN;
        else out = static_cast<int64_t>(d);
        return Got::Ok;
    }
    return Got::WrongType;
}

// Reads through the 64-bit overload and then clamps, so 5000000000 becomes 2147483647.
Got Read(const Json& value, int32_t& out) {
    int64_t wide = 0;
    const Got got = Read(value, wide);
    if (got == Got::Ok) out = static_cast<int32_t>(wide < INT32_MIN ? INT32_MIN : wide > INT32_MAX ? INT32_MAX : wide);
    return got;
}

Got Read(const Json& value, float& out) {
    if (value.is_null()) return Got::Missing;
    if (!value.is_number()) return Got::WrongType;
    const double d = value.get<double>();
    if (!std::isfinite(d)) return Got::WrongType;
    // Clamps while still a double, so that 1e300 becomes the largest float.
    constexpr double maxFloat = std::numeric_limits<float>::max();
    out = static_cast<float>(d > maxFloat ? maxFloat : d < -maxFloat ? -maxFloat : d);
    return Got::Ok;
}

Got Read(const Json& value, bool& out) {
    if (value.is_null()) return Got::Missing;
    if (!value.is_boolean()) return Got::WrongType;
    out = value.get<bool>();
    return Got::Ok;
}

Got Read(const Json& value, std::string& out) {
    if (value.is_null()) return Got::Missing;
    if (!value.is_string()) return Got::WrongType;
    out = value.get<std::string>();
    return Got::Ok;
}

Got Read(const Json& value, std::vector<std::string>& out, bool skipBad) {
    if (value.is_null()) return Got::Missing;
    if (!value.is_array()) return Got::WrongType;
    // Collected separately so that a refused list leaves `out` as it was. With skipBad, ["a", 3,
    // "b"] gives a and b; an empty array empties `out`.
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const Json& element : value) {
        if (element.is_string()) list.push_back(element.get<std::string>());
        else if (!skipBad) return Got::WrongType;
    }
    out = std::move(list);
    return Got::Ok;
}

}  // namespace keelwright::json_read
