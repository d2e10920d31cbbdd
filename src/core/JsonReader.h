#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumNames.h"
#include "core/Json.h"

namespace keelwright {

// Reads the fields of one JSON object from outside input (text parsed with ParseJson), never
// throwing. Every reader of outside JSON in the game uses it.
//
// Strict (the default): a key that is present must hold exactly the kind asked for, within the
// range given: null, a fraction or an out-of-range number for an integer, an undefined enumeration
// value, a text longer than allowed or a list with a wrong element refuses the whole object, and
// the first fault is named in Error(). An absent key keeps the field as it is, unless the reader
// requires every key. Keys the reader does not ask for are ignored.
//
// Lenient (the save's tolerant fields): nothing fails. An absent key, a null or a value of the
// wrong kind keeps the field; integers are clamped into range (fractions truncated toward zero);
// wrong elements of a list are dropped; an enumeration may be given by member name.
class JsonReader {
public:
    enum class Mode { Strict, Lenient };

    // Variants of the strict rules, for readers whose files allow more.
    struct Options {
        bool requireAll = false;    // an absent key is a fault ("missing \"key\"")
        bool nullIsAbsent = false;  // a null reads as an absent key
        bool clampNumbers = false;  // integers out of range (or fractional) are brought into range
        bool enumNames = false;     // an enumeration may be given by member name as well as number
    };

    explicit JsonReader(const Json& object, Mode mode = Mode::Strict, std::string what = {});
    JsonReader(const Json& object, Options options, std::string what = {});
    // The reader keeps a reference to the object: never one to a temporary.
    JsonReader(Json&&, Mode = Mode::Strict, std::string = {}) = delete;
    JsonReader(Json&&, Options, std::string = {}) = delete;

    bool Ok() const { return _ok; }
    // The first fault, prefixed with the reader's name ("fleet: \"size\" out of range").
    const std::string& Error() const { return _error; }
    Mode GetMode() const { return _mode; }
    const Json& Object() const { return _object; }

    // Records a fault (the first one is kept) and returns false. Lenient readers ignore faults.
    bool Fail(const std::string& message);

    // The value under `key`, or nullptr when the key is absent (or null, where nulls are absent), or
    // when the reader has already failed.
    const Json* Find(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }

    static constexpr int64_t Int32Min = std::numeric_limits<int32_t>::min();
    static constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

    JsonReader& Int(std::string_view key, int32_t& out, int64_t lo = Int32Min, int64_t hi = Int32Max);
    JsonReader& Int64(std::string_view key, int64_t& out);
    JsonReader& Float(std::string_view key, float& out, double lo = -std::numeric_limits<float>::max(),
                      double hi = std::numeric_limits<float>::max());
    JsonReader& Bool(std::string_view key, bool& out);
    JsonReader& Str(std::string_view key, std::string& out, size_t maxLength = SIZE_MAX);
    JsonReader& StrList(std::string_view key, std::vector<std::string>& out, size_t maxItems = SIZE_MAX);
    template <class E>
    JsonReader& Enum(std::string_view key, E& out);
    // A present key that must hold a list (of at most maxItems); nullptr when absent or refused.
    const Json* List(std::string_view key, size_t maxItems = SIZE_MAX);
    // A list of integers within [lo, hi]; a wrong element is named with its index ("\"hand[2]\" out
    // of range").
    JsonReader& IntList(std::string_view key, std::vector<int32_t>& out, int64_t lo = Int32Min,
                        int64_t hi = Int32Max, size_t maxItems = SIZE_MAX);
    // A list of records, each read by `read(element, item, reason)`, a reader that refuses a record
    // with its reason; a refused element is named with its index and reason ("\"ships\"[2] ship:
    // \"x\" out of range"). Lenient readers drop refused elements.
    template <class T, class Read>
    JsonReader& Records(std::string_view key, std::vector<T>& out, Read read, size_t maxItems = SIZE_MAX);
    // A present key of any kind, for a nested record the caller reads itself; nullptr when absent
    // or refused.
    const Json* Value(std::string_view key) { return Get(key); }

    // The same rules for one value that is not under a key (a list element); `name` names it in a
    // fault. Each returns whether `out` was set.
    bool IntValue(const Json& v, std::string_view name, int32_t& out, int64_t lo = Int32Min,
                  int64_t hi = Int32Max);
    bool Int64Value(const Json& v, std::string_view name, int64_t& out);
    bool FloatValue(const Json& v, std::string_view name, float& out, double lo, double hi);
    bool StrValue(const Json& v, std::string_view name, std::string& out, size_t maxLength = SIZE_MAX);
    // A list of integers (elements named "name[i]"); sets `out` only when every element is right.
    bool IntValues(const Json& list, std::string_view name, std::vector<int32_t>& out, int64_t lo = Int32Min,
                   int64_t hi = Int32Max);
    template <class E>
    bool EnumValue(const Json& v, std::string_view name, E& out);

private:
    // The value under a key, or nullptr: an absent key fails when all are required.
    const Json* Get(std::string_view key);
    bool Lenient() const { return _mode == Mode::Lenient; }
    bool Clamps() const { return Lenient() || _options.clampNumbers; }
    static std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

    const Json& _object;
    Mode _mode;
    Options _options;
    std::string _what;
    std::string _error;
    bool _ok = true;
};

template <class E>
bool JsonReader::EnumValue(const Json& v, std::string_view name, E& out) {
    if (v.is_null() && (Lenient() || _options.nullIsAbsent)) return false;
    if (v.is_string() && (Lenient() || _options.enumNames)) {
        const auto parsed = EnumParse<E>(v.get_ref<const std::string&>());
        if (!parsed) return Fail(Quoted(name) + " is not a defined value");
        out = *parsed;
        return true;
    }
    if (!v.is_number_integer()) return Fail(Quoted(name) + " is not an integer");
    // A defined value is never out of int32 range, so an out-of-range number is simply undefined.
    const bool unsignedBig = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(Int32Max);
    const int64_t raw = unsignedBig ? Int32Max + int64_t{1} : v.get<int64_t>();
    if (raw < Int32Min || raw > Int32Max || !EnumIsDefined<E>(static_cast<int>(raw)))
        return Fail(Quoted(name) + " is not a defined value");
    out = static_cast<E>(static_cast<int>(raw));
    return true;
}

template <class E>
JsonReader& JsonReader::Enum(std::string_view key, E& out) {
    if (const Json* v = Get(key)) EnumValue(*v, key, out);
    return *this;
}

template <class T, class Read>
JsonReader& JsonReader::Records(std::string_view key, std::vector<T>& out, Read read, size_t maxItems) {
    const Json* list = List(key, maxItems);
    if (!list) return *this;
    std::vector<T> items;
    items.reserve(list->size());
    std::string reason;
    for (size_t i = 0; i < list->size(); ++i) {
        T item{};
        if (read((*list)[i], item, reason)) {
            items.push_back(std::move(item));
        } else if (!Lenient()) {
            Fail(Quoted(key) + "[" + std::to_string(i) + "] " + reason);
            return *this;
        }
    }
    out = std::move(items);
    return *this;
}

}  // namespace keelwright
