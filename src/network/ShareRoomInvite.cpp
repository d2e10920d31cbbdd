/*
 * Builds the invitation link for a room code and hands it to the installed clipboard function. A
 * configured page gives a web link; without one the link uses the app's own scheme.
 */
#include "network/ShareRoomInvite.h"

#include "core/Log.h"
#include "core/ServiceRegistry.h"
#include "network/CloudJson.h"

namespace keelwright {

namespace {
// Changes ASCII letters only, whatever the locale: "ab3k" becomes "AB3K".
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

ShareRoomInviteState& Invite() { return ServiceRegistry::Ensure(ServiceRegistry::Current().invite); }
}  // namespace

void ShareRoomInvite::SetPage(std::optional<std::string> page) { Invite().page = std::move(page); }

const std::optional<std::string>& ShareRoomInvite::Page() { return Invite().page; }

std::function<bool(const std::string& text)>& ShareRoomInvite::Clipboard() { return Invite().clipboard; }

void ShareRoomInvite::LoadPage(const std::optional<std::string>& settingsText) {
    // Dropped first, so missing, unreadable or refused settings leave no page from an earlier
    // load.
    Invite().page.reset();
    if (!settingsText) return;
    const auto j = CloudJson::Parse(*settingsText);
    if (!j || !j->is_object() || !j->contains("invitePage") || !(*j)["invitePage"].is_string()) return;
    // The prefix is 8 characters, so a size above 9 demands at least one host character before the
    // final slash. The first slash from index 8 on must also be the last character, which rules
    // out a longer path.
    const std::string page = (*j)["invitePage"].get<std::string>();
    // An https page whose path is "/": https://host/
    const bool https = page.size() > 9 && page.compare(0, 8, "https://") == 0 && page.back() == '/' &&
                       page.find('/', 8) == page.size() - 1 && page.find_first_of(" ?#@\t\r\n") == std::string::npos;
    if (https) Invite().page = page;
    else
        Log::Warning(
            "[Cloud] invitePage must be an https address ending in \"/\"; invitations use keelwright:// links");
}

std::string ShareRoomInvite::Link(std::string_view code) {
    if (Invite().page) return *Invite().page + "?room=" + Upper(code);
    return "keelwright://join/" + Upper(code);
}

// False without a clipboard function; otherwise the function's own result.
bool ShareRoomInvite::Send(std::string_view code) { return Invite().clipboard && Invite().clipboard(Link(code)); }

}  // namespace keelwright
