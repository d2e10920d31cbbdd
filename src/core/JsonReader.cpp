/*
 * Reads typed fields from one JSON object and remembers the first fault. Each keyed method looks
 * its value up through Get, checks and converts it with a value method, and returns the reader so
 * that calls can be chained. Once a strict reader fails, Find returns nullptr, so the rest of the
 * chain leaves its fields alone. Fields read before the fault have already been written, so
 * callers need to check Ok() before using them.
 */
#include "core/JsonReader.h"

#include <algorithm>
#include <cmath>

namespace keelwright {

// A value that is not an object fails a strict reader at once. A lenient one stays Ok, and its
// lookups then find nothing, so the fields keep their values.
JsonReader::JsonReader(const Json& object, Mode mode, std::string what)
    : _object(object), _mode(mode), _what(std::move(what)) {
    if (!object.is_object()) Fail("not an object");
}

// Passing Options implies strict mode; the flags then adjust single rules.
JsonReader::JsonReader(const Json& object, Options options, std::string what)
    : _object(object), _mode(Mode::Strict), _options(options), _what(std::move(what)) {
    if (!object.is_object()) Fail("not an object");
}

// Always returns false, so a value method can report a fault and its own failure in one return
// statement. Later faults do not replace the first message, which names the cause.
bool JsonReader::Fail(const std::string& message) {
    if (Lenient()) return false;
    if (_ok) _error = _what.empty() ? message : _what + ": " + message;
    _ok = false;
    return false;
}

const Json* JsonReader::Find(std::string_view key) const {
    if (!_ok || !_object.is_object()) return nullptr;
    const auto it = _object.find(key);
    if (it == _object.end()) return nullptr;
    // Where nulls are not tolerated, the null itself is returned, so that Get can tell it from an
    // absent key and name the fault.
    if (it->is_null() && (Lenient() || _options.nullIsAbsent)) return nullptr;
    return &*it;
}

// Unlike Find, this may record a fault, which is why the typed readers go through it and Has does
// not.
const Json* JsonReader::Get(std::string_view key) {
    const Json* v = Find(key);
    if (v && v->is_null()) {
        Fail(Quoted(key) + " is null");
        return nullptr;
    }
    // Find gives nullptr for an absent key and for a tolerated null alike, so the key is looked up
    // again to word the fault. With requireAll a null is refused even when nullIsAbsent is set.
    if (!v && _ok && _options.requireAll && _object.is_object()) {
        const auto it = _object.find(key);
        Fail(it == _object.end() ? "missing " + Quoted(key) : Quoted(key) + " is null");
    }
    return v;
}

bool JsonReader::Int64Value(const Json& v, std::string_view name, int64_t& out) {
    // Unsigned numbers are handled first because is_number_integer is true for them too, and the
    // largest ones do not fit int64_t.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            if (!Clamps()) return Fail(Quoted(name) + " out of range");
            out = std::numeric_limits<int64_t>::max();
        } else {
            out = static_cast<int64_t>(u);
        }
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<int64_t>();
        return true;
    }
    // Without clamping even 3.0 is refused, since the library parses it as a float. With clamping,
    // 3.9 becomes 3.
    if (v.is_number_float() && Clamps()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return Fail(Quoted(name) + " is not an integer");
        // 2^63 is exactly representable; anything at or beyond it clamps.
        if (d >= 9223372036854775807.0) out = std::numeric_limits<int64_t>::max();
        else if (d <= -9223372036854775808.0) out = std::numeric_limits<int64_t>::min();
        else out = static_cast<int64_t>(d);
        return true;
    }
    return Fail(Quoted(name) + " is not an integer");
}

// Expects lo <= hi, as std::clamp requires, and both within int32_t, or the final cast would
// change the value. For a range of 0 to 10, 12 is a fault in a plain strict reader and becomes 10
// in a clamping one.
bool JsonReader::IntValue(const Json& v, std::string_view name, int32_t& out, int64_t lo, int64_t hi) {
    int64_t wide = 0;
    if (!Int64Value(v, name, wide)) return false;
    if (wide < lo || wide > hi) {
        if (!Clamps()) return Fail(Quoted(name) + " out of range");
        wide = std::clamp(wide, lo, hi);
    }
    out = static_cast<int32_t>(wide);
    return true;
}

// Whole numbers are accepted too. The range is applied to the double before it is narrowed, and a
// non-finite value is refused even when clamping is on.
bool JsonReader::FloatValue(const Json& v, std::string_view name, float& out, double lo, double hi) {
    if (!v.is_number()) return Fail(Quoted(name) + " is not a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) return Fail(Quoted(name) + " out of range");
    if (d < lo || d > hi) {
        if (!Clamps()) return Fail(Quoted(name) + " out of range");
        d = std::clamp(d, lo, hi);
    }
    out = static_cast<float>(d);
    return true;
}

bool JsonReader::StrValue(const Json& v, std::string_view name, std::string& out, size_t maxLength) {
    if (!v.is_string()) return Fail(Quoted(name) + " is not a string");
    const auto& s = v.get_ref<const std::string&>();
    // The length counts bytes, so a non-ASCII character in UTF-8 uses more than one. An overlong
    // text is never cut: a lenient reader keeps the old value.
    if (s.size() > maxLength) return Fail(Quoted(name) + " is too long");
    out = s;
    return true;
}

namespace {

// An integer within [lo, hi] (hi within int32), read without naming it: the quick path for the
// many elements of a list, whose names are only needed for a fault.
bool WithinRange(const Json& v, int64_t lo, int64_t hi, int32_t& out) {
    int64_t n = 0;
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // A negative `hi` has to be caught first: cast to uint64_t it would become huge and let
        // nearly any number pass.
        if (hi < 0 || u > static_cast<uint64_t>(hi)) return false;
        n = static_cast<int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<int64_t>();
    } else {
        // Failing here is not final: IntValues passes the element to IntValue, which clamps it or
        // words the fault.
        return false;
    }
    if (n < lo || n > hi) return false;
    out = static_cast<int32_t>(n);
    return true;
}

}  // namespace

bool JsonReader::IntValues(const Json& list, std::string_view name, std::vector<int32_t>& out, int64_t lo,
                           int64_t hi) {
    if (!list.is_array()) return Fail(Quoted(name) + " is not an array");
    std::vector<int32_t> items;
    items.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& v = list[i];
        int32_t item = 0;
        // The element's name, such as hand[2], is built only when the quick check fails. In a
        // lenient reader with range 0 to 10, [1, 50, "x"] gives 1 and 10: 50 is clamped and the
        // text is dropped.
        if (WithinRange(v, lo, hi, item) ||
            IntValue(v, std::string(name) + "[" + std::to_string(i) + "]", item, lo, hi))
            items.push_back(item);
        else if (!Lenient())
            return false;
    }
    // Replaces the target only after the whole list is read, so a fault midway leaves the old
    // list.
    out = std::move(items);
    return true;
}

// The value method's result can be ignored because a fault is already recorded in the reader.
JsonReader& JsonReader::Int(std::string_view key, int32_t& out, int64_t lo, int64_t hi) {
    if (const Json* v = Get(key)) IntValue(*v, key, out, lo, hi);
    return *this;
}

JsonReader& JsonReader::Int64(std::string_view key, int64_t& out) {
    if (const Json* v = Get(key)) Int64Value(*v, key, out);
    return *this;
}

JsonReader& JsonReader::Float(std::string_view key, float& out, double lo, double hi) {
    if (const Json* v = Get(key)) FloatValue(*v, key, out, lo, hi);
    return *this;
}

JsonReader& JsonReader::Bool(std::string_view key, bool& out) {
    if (const Json* v = Get(key)) {
        // Only true and false count; 0 and 1 are refused, or skipped by a lenient reader.
        if (v->is_boolean()) out = v->get<bool>();
        else Fail(Quoted(key) + " is not a boolean");
    }
    return *this;
}

JsonReader& JsonReader::Str(std::string_view key, std::string& out, size_t maxLength) {
    if (const Json* v = Get(key)) StrValue(*v, key, out, maxLength);
    return *this;
}

// The returned pointer refers into the reader's object. A list over maxItems is refused whole, so
// a lenient reader keeps the old field instead of a shortened list. An empty list is returned like
// any other.
const Json* JsonReader::List(std::string_view key, size_t maxItems) {
    const Json* v = Get(key);
    if (!v) return nullptr;
    if (!v->is_array()) {
        Fail(Quoted(key) + " is not an array");
        return nullptr;
    }
    if (v->size() > maxItems) {
        Fail(Quoted(key) + " is too long");
        return nullptr;
    }
    return v;
}

JsonReader& JsonReader::IntList(std::string_view key, std::vector<int32_t>& out, int64_t lo, int64_t hi,
                                size_t maxItems) {
    if (const Json* v = List(key, maxItems)) IntValues(*v, key, out, lo, hi);
    return *this;
}

// Unlike IntList, the fault names just the key, not the index of the wrong element.
JsonReader& JsonReader::StrList(std::string_view key, std::vector<std::string>& out, size_t maxItems) {
    const Json* v = List(key, maxItems);
    if (!v) return *this;
    std::vector<std::string> items;
    items.reserve(v->size());
    for (const Json& item : *v) {
        if (item.is_string()) items.push_back(item.get<std::string>());
        else if (!Lenient()) {
            Fail(Quoted(key) + " holds a value that is not a string");
            return *this;
        }
    }
    // Reached with an empty list as well, which clears the field, whereas an absent key leaves it
    // alone.
    out = std::move(items);
    return *this;
}

}  // namespace keelwright
