#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumNames.h"
#include "core/Json.h"
#include "core/JsonParse.h"

namespace keelwright {

// Reads a record from outside input field by field. A key that is absent keeps the field's default;
// a key that is present must hold exactly the expected kind of value (no null, no fraction, no
// number out of the field's range, no undefined enumeration value), otherwise the whole record is
// refused. Keys the record does not know are ignored.
class StrictJson {
public:
    explicit StrictJson(const Json& object) : _object(object), _ok(object.is_object()) {}

    // Parses a text; nullopt when it is not valid JSON or nests too deep.
    static std::optional<Json> Parse(std::string_view text) {
        ParsedJson parsed = ParseJson(text);
        if (!parsed) return std::nullopt;
        return std::move(parsed.value);
    }

    bool Ok() const { return _ok; }
    bool Has(const char* key) const { return _ok && _object.contains(key); }
    const Json* Find(const char* key) const {
        if (!_ok) return nullptr;
        const auto it = _object.find(key);
        return it == _object.end() ? nullptr : &*it;
    }
    void Fail() { _ok = false; }

    StrictJson& Str(const char* key, std::string& out) {
        if (const Json* v = Find(key)) {
            if (v->is_string()) out = v->get<std::string>();
            else _ok = false;
        }
        return *this;
    }
    StrictJson& Bool(const char* key, bool& out) {
        if (const Json* v = Find(key)) {
            if (v->is_boolean()) out = v->get<bool>();
            else _ok = false;
        }
        return *this;
    }
    StrictJson& Int(const char* key, int32_t& out) {
        if (const Json* v = Find(key)) {
            if (auto i = ToInt(*v)) out = *i;
            else _ok = false;
        }
        return *this;
    }
    template <class E>
    StrictJson& Enum(const char* key, E& out) {
        if (const Json* v = Find(key)) {
            const auto i = ToInt(*v);
            if (i && EnumIsDefined<E>(*i)) out = static_cast<E>(*i);
            else _ok = false;
        }
        return *this;
    }
    StrictJson& StrList(const char* key, std::vector<std::string>& out, size_t maxItems) {
        if (const Json* v = Find(key)) {
            if (!v->is_array() || v->size() > maxItems) {
                _ok = false;
                return *this;
            }
            std::vector<std::string> items;
            for (const auto& item : *v) {
                if (!item.is_string()) {
                    _ok = false;
                    return *this;
                }
                items.push_back(item.get<std::string>());
            }
            out = std::move(items);
        }
        return *this;
    }

    static std::optional<int32_t> ToInt(const Json& v) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
            return static_cast<int32_t>(u);
        }
        if (v.is_number_integer()) {
            const auto i = v.get<int64_t>();
            if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
            return static_cast<int32_t>(i);
        }
        return std::nullopt;
    }

private:
    const Json& _object;
    bool _ok;
};

}  // namespace keelwright
