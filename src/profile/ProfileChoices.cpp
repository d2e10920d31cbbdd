/*
 * Each call edits the SaveData held by SaveService and writes it out at once, so no choice waits
 * for a later save.
 */
#include "profile/ProfileChoices.h"

#include "profile/SaveService.h"

namespace keelwright {

void ProfileChoices::RememberMatch(int32_t mode, int32_t matchType) {
    SaveData& save = SaveService::Data();
    save.lastMode = mode;
    save.lastMatchType = matchType;
    SaveService::Save();
}

bool ProfileChoices::AcknowledgeTrainingWelcome() {
    SaveData& save = SaveService::Data();
    // The early return lets only the first call set the flag and save, so a caller can tell a
    // first answer from a repeat.
    if (save.tutorialWelcomeSeen) return false;
    save.tutorialWelcomeSeen = true;
    SaveService::Save();
    return true;
}

void ProfileChoices::SetMusicVolume(float level) {
    SaveService::Data().musicVolume = level;
    SaveService::Save();
}

void ProfileChoices::SetSfxVolume(float level) {
    SaveService::Data().sfxVolume = level;
    SaveService::Save();
}

bool ProfileChoices::ToggleScreenShake() {
    SaveData& save = SaveService::Data();
    save.screenShake = !save.screenShake;
    SaveService::Save();
    return save.screenShake;
}

}  // namespace keelwright
