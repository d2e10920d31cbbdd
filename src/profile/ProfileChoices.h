#pragma once

#include <cstdint>

namespace keelwright {

// What the player chooses on the menus and in the settings and keeps in the profile: the last
// mode and match type, the training welcome, the volumes and impact motion. Each call changes the
// loaded profile and saves it; screens call these and never write the profile themselves.
class ProfileChoices {
public:
    // The mode (a GameMode) and match type (a MatchType) the menu opens on next time.
    static void RememberMatch(int32_t mode, int32_t matchType);
    // The training welcome was answered; false when it already had been (nothing is saved then).
    static bool AcknowledgeTrainingWelcome();
    static void SetMusicVolume(float level);
    static void SetSfxVolume(float level);
    // Turns impact motion on or off and returns the new setting.
    static bool ToggleScreenShake();
};

}  // namespace keelwright
