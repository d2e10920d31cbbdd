#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keelwright {

// The captain's name as the player types it: shown in menus and battles and sent to other devices,
// so it is cleaned before it is stored.
class CaptainName {
public:
    static constexpr int MaxLength = 20;  // code points
    static constexpr std::string_view Default = "Captain";

    // Drops invalid UTF-8, control characters, bidirectional marks, embeddings, overrides and
    // isolates, and zero-width and other invisible format characters; turns tabs and line breaks
    // into spaces, trims surrounding white space and cuts the name to MaxLength code points; an empty
    // result becomes Default. Every name shown to a player, theirs or a peer's, goes through it.
    static std::string Clean(std::string_view typed);
    // The same with another length (code points) and fallback.
    static std::string Clean(std::string_view typed, size_t maxLength, std::string_view fallback);
    // Stores the cleaned name in the profile, saves, and returns it.
    static std::string Rename(std::string_view typed);
};

}  // namespace keelwright
