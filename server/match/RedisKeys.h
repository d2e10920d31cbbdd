#pragma once

#include <string>
#include <string_view>

namespace keelwright {

// The name of a shared key: every key of one deployment carries the same hash tag (the prefix in
// braces), so Redis Cluster keeps them in one slot and accepts every script, including the keys a
// script finds inside the data it reads (a seat's battle, a host's liveness).
inline std::string SharedKey(std::string_view prefix, std::string_view kind, std::string_view id = {}) {
    std::string key;
    key.reserve(prefix.size() + kind.size() + id.size() + 2);
    key.push_back('{');
    key.append(prefix);
    key.push_back('}');
    key.append(kind);
    key.append(id);
    return key;
}

}  // namespace keelwright
