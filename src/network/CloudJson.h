#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Json.h"
#include "core/JsonParse.h"
#include "network/StrictJson.h"

namespace keelwright {

// Reading the cloud's replies, which come from outside: a text nested deeper than MaxDepth is
// refused (through ParseJson), and 64-bit times are read strictly.
class CloudJson {
public:
    static constexpr int MaxDepth = JsonMaxDepth;

    // nullopt when the text is not JSON or nests too deep.
    static std::optional<Json> Parse(std::string_view text);
    // Absent keeps `out`; a present key must hold an integer.
    static bool Int64(StrictJson& reader, const char* key, int64_t& out);
};

}  // namespace keelwright
