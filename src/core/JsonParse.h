#pragma once

#include <string>
#include <string_view>

#include "core/Json.h"

namespace keelwright {

// Outside JSON nests at most this many arrays and objects; deeper text is refused as corrupt.
inline constexpr int JsonMaxDepth = 64;

// The outcome of parsing outside JSON text: the document, or why it was refused.
struct ParsedJson {
    Json value;         // null when refused
    std::string error;  // empty when parsed
    bool tooDeep = false;

    bool Ok() const { return error.empty(); }
    explicit operator bool() const { return Ok(); }
};

// Parses one JSON text (nothing but whitespace after it). Nesting deeper than `maxDepth` stops the
// parse at the first level too many, so no deep tree is ever built, copied or destroyed.
ParsedJson ParseJson(std::string_view text, int maxDepth = JsonMaxDepth);

}  // namespace keelwright
