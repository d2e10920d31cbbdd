#pragma once

#include <memory>

#include "profile/SaveData.h"
#include "profile/SaveStorage.h"

namespace keelwright {

// Owns the one profile in memory, which every profile service reads and changes in place, and
// stores it through an ISaveStorage after every change.
class SaveService {
public:
    // The storage in use (a FileSaveStorage of the default save file unless one was set). Setting a
    // storage forgets the loaded profile, so the next Load reads the new one.
    static ISaveStorage* Storage();
    static void SetStorage(std::unique_ptr<ISaveStorage> storage);

    // The profile; loads it first when it has not been loaded.
    static SaveData& Data();
    static bool IsLoaded();
    // The stored profile could not be read (an I/O error, not its absence): the game runs on an
    // in-memory profile and never writes over the stored files in this session.
    static bool IsReadOnly();

    // Loads, repairs and, when anything changed, writes back the profile. Once per process.
    static void Load();
    // Writes the profile; false when nothing was written (no profile, read-only, or a write error).
    static bool Save();
    // Replaces the profile with a new one and stores it.
    static void ResetAll();

    // Forgets the profile and the storage, as at process start (tests).
    static void Unload();

    // The unlocks by level a loaded profile gains: each card of CardRules::All whose unlock level is
    // at most the profile's level and that is not yet owned. Returns whether any was added.
    static bool GrantLevelCards(SaveData& data);
};

}  // namespace keelwright
