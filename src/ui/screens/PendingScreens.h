#pragma once

#include <string>

#include "ui/ScreenUI.h"

namespace keelwright {

// A stand-in for a screen that is not in this build yet: it says so and leads back to the menu.
// Registered only for scenes that have no real screen, so the real ones replace it as they land.
class PendingScreen : public ScreenUI {
public:
    explicit PendingScreen(std::string title) : _title(std::move(title)) {}
    void Start() override;
    const std::string& Title() const { return _title; }

    // Registers "Profile", "CampaignMap" and "DeckAndShop" where no scene of that name exists.
    static void RegisterMissing();

private:
    std::string _title;
};

}  // namespace keelwright
