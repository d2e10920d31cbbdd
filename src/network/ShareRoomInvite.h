#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace keelwright {

// Invitations to a lobby room. On a desktop the link goes to the clipboard; the link leads to the
// invitation page (a setting: "invitePage" in the online settings, an https address whose path is
// "/"), or, without one, to the game's own keelwright://join/CODE link.
class ShareRoomInvite {
public:
    static constexpr const char* Title = "KeelWright";
    static constexpr const char* Copied = "Invitation link copied to the clipboard.";
    static constexpr const char* CopyFailed = "Could not copy the invitation link.";

    // The page from the online settings' text; a missing or non-https page leaves none.
    static void LoadPage(const std::optional<std::string>& settingsText);
    static void SetPage(std::optional<std::string> page);
    static const std::optional<std::string>& Page();

    // The link for a room code (upper case).
    static std::string Link(std::string_view code);
    // Hands the link to the platform (the clipboard on a desktop); false when it could not.
    static bool Send(std::string_view code);
    static std::function<bool(const std::string& text)>& Clipboard();
};

// The invitation page and the platform's clipboard, owned by the installed services.
struct ShareRoomInviteState {
    std::optional<std::string> page;
    std::function<bool(const std::string& text)> clipboard;
};

}  // namespace keelwright
