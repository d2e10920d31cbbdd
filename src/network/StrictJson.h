#pragma once

#include <optional>
#include <string_view>

#include "core/Json.h"
#include "core/JsonParse.h"
#include "core/JsonReader.h"

namespace keelwright {

// The network's name for the strict JsonReader: an absent key keeps the field's default; a key that
// is present must hold exactly the expected kind of value (no null, no fraction, no number out of
// the field's range, no undefined enumeration value), otherwise the whole record is refused.
class StrictJson : public JsonReader {
public:
    explicit StrictJson(const Json& object) : JsonReader(object, Mode::Strict) {}

    // Parses a text; nullopt when it is not valid JSON or nests too deep.
    static std::optional<Json> Parse(std::string_view text) {
        ParsedJson parsed = ParseJson(text);
        if (!parsed) return std::nullopt;
        return std::move(parsed.value);
    }

    using JsonReader::Fail;
    bool Fail() { return JsonReader::Fail("refused"); }
};

}  // namespace keelwright
