#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keelwright {

// The online endpoint and matchmaking timings; the installed services own the one in use.
struct NetworkSettings {
    std::string ServerUrl;  // set during start-up
    // A PEM file of authorities trusted besides the system's, for a private wss server
    // (KEELWRIGHT_SERVER_CA); empty when none. Certificates are always verified.
    std::string ServerCaFile;
    float HumanWaitSeconds = 2.5f;
    float MinOfflineSearch = 0.7f;
    float MaxOfflineSearch = 1.6f;

    // The settings of the installed services.
    static NetworkSettings& Current();

    static constexpr std::string_view DefaultServerUrl = "wss://ranked.keelwright.net/keel-ranked/keelwright";

    // The ranked server from the environment value: blank or missing gives the default; a value is
    // trimmed and kept only when it is a wss:// URL, or a ws:// URL of a local server (loopback or a
    // private network), so a stray value never sends the player's session in the clear.
    static std::string ResolveServerUrl(const char* environmentValue);
    static bool AcceptableServerUrl(std::string_view url);
    // Whether `url` begins with `scheme` ("https://"), in any letter case.
    static bool HasScheme(std::string_view url, std::string_view scheme);
    // localhost, ::1, or a dotted IPv4 address in a loopback or private range.
    static bool IsLocalHost(std::string_view host);
};

}  // namespace keelwright
