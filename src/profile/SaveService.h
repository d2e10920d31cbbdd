#pragma once

#include <memory>
#include <optional>
#include <string>

#include "profile/SaveData.h"
#include "profile/SaveStorage.h"

namespace keelwright {

// Whether progress is being stored.
enum class SaveHealth {
    Ok,            // the last write (if any) stored the profile
    ReadOnly,      // the stored profile could not be read: nothing is written this session
    WriteFailing,  // the last write failed, even after clearing a stale ".tmp" and trying again
};

struct SaveStatus {
    SaveHealth health = SaveHealth::Ok;
    std::string error;  // why, when health is not Ok
};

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
    // Whether progress is being stored, and why not.
    static const SaveStatus& Status();
    // The sentence for the player ("Progress can't be saved: ..."), given once when saving stops
    // working (at load for a read-only profile, at the first failed write otherwise) and again only
    // after saving has worked in between. Screens call it each frame and show what it returns.
    static std::optional<std::string> TakeNotice();

    // Loads, repairs and, when anything changed, writes back the profile. Once per set of services.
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
