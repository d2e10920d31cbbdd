/*
 * Parses cloud replies under the depth limit and reads 64-bit integers without letting them wrap
 * or round.
 */
#include "network/CloudJson.h"

#include "core/JsonParse.h"

namespace keelwright {

std::optional<Json> CloudJson::Parse(std::string_view text) {
    ParsedJson parsed = ParseJson(text, MaxDepth);
    if (!parsed) return std::nullopt;
    return std::move(parsed.value);
}

bool CloudJson::Int64(StrictJson& reader, const char* key, int64_t& out) {
    const Json* v = reader.Find(key);
    if (!v) return reader.Ok();
    // Unsigned values also count as integers in the JSON library, so they are tested first;
    // 9223372036854775808 fails here instead of turning negative.
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) reader.Fail();
        else out = static_cast<int64_t>(u);
    } else if (v->is_number_integer()) {
        out = v->get<int64_t>();
    } else {
        reader.Fail();
    }
    return reader.Ok();
}

}  // namespace keelwright
