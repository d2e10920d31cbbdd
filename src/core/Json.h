#pragma once

#include <nlohmann/json.hpp>

namespace keelwright {

// Records serialise with their keys in declaration order.
using Json = nlohmann::ordered_json;

}  // namespace keelwright

// Defines to_json / from_json for a record with public fields, keys in declaration order.
// Reading keeps a field's default when its key is missing. Outside input must still be checked
// (a null value throws, and out-of-range enumeration integers are accepted by the library).
#define KW_JSON_RECORD(Type, ...)                                                                    \
    inline void to_json(::keelwright::Json& nlohmann_json_j, const Type& nlohmann_json_t) {          \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))                     \
    }                                                                                                \
    inline void from_json(const ::keelwright::Json& nlohmann_json_j, Type& nlohmann_json_t) {        \
        const Type nlohmann_json_default_obj{};                                                      \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_FROM_WITH_DEFAULT, __VA_ARGS__))      \
    }
