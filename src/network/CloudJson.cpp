#include "network/CloudJson.h"

namespace keelwright {

std::optional<Json> CloudJson::Parse(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MaxDepth) return std::nullopt;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return StrictJson::Parse(text);
}

bool CloudJson::Int64(StrictJson& reader, const char* key, int64_t& out) {
    const Json* v = reader.Find(key);
    if (!v) return reader.Ok();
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
