/*
 * Holds the one player profile in memory and moves it to and from an ISaveStorage. The first
 * Data() call runs Load, which parses the stored text or makes a new profile, repairs it, adds the
 * cards its level unlocks and writes back only if something changed. Save serialises the whole
 * profile each time. All of it works on one state object kept in the current service registry,
 * where status and notice record when saving stops and starts working.
 */
#include "profile/SaveService.h"

#include <algorithm>
#include <utility>

#include "cards/CardRules.h"
#include "core/Clock.h"
#include "core/GameConstants.h"
#include "core/Log.h"
#include "core/ServiceRegistry.h"

namespace keelwright {

// The profile in memory and its storage, owned by the installed services.
struct SaveServiceState {
    // Null until Storage() creates the default or SetStorage() installs one; Save() does nothing
    // while it is null.
    std::unique_ptr<ISaveStorage> storage;
    std::unique_ptr<SaveData> data;
    bool loaded = false;
    // Set by Load when the storage reports Failed. ResetAll leaves it set; only SetStorage and
    // Unload clear it.
    bool readOnly = false;
    SaveStatus status;
    std::optional<std::string> notice;
};

namespace {

using SaveState = SaveServiceState;

SaveState& St() { return ServiceRegistry::Ensure(ServiceRegistry::Current().save); }

bool ValidSave(const std::string& text, std::string& why) {
    SaveData probe;
    return SaveData::TryParse(text, probe, why);
}

// A text that does not parse gives false, so a broken backup never blocks its own replacement.
bool BackupOwnsMore(const std::string& backup, const std::string& replacement) {
    SaveData kept, incoming;
    std::string why;
    if (!SaveData::TryParse(backup, kept, why) || !SaveData::TryParse(replacement, incoming, why)) return false;
    return kept.OwnsMoreThan(incoming);
}

// Both ways of installing a storage pass through here, so file and preference storage judge a text
// by the same parser that Load uses.
void Adopt(ISaveStorage& storage) {
    storage.SetValidator(ValidSave);
    storage.SetBackupGuard(BackupOwnsMore);
}

// Saving stopped working: remember why, and tell the player once.
void Fail(SaveHealth health, const std::string& error) {
    SaveState& s = St();
    // Tests the old health, so it must run before the status is overwritten. A second failure in a
    // row updates the error but queues no second notice.
    if (s.status.health == SaveHealth::Ok) s.notice = "Progress can't be saved: " + error;
    s.status = {health, error};
}

void ResetStatus() {
    SaveState& s = St();
    s.status = {};
    s.notice.reset();
}

}  // namespace

ISaveStorage* SaveService::Storage() {
    SaveState& s = St();
    if (!s.storage) {
        s.storage = std::make_unique<FileSaveStorage>(GameConstants::SaveFileName);
        Adopt(*s.storage);
    }
    return s.storage.get();
}

void SaveService::SetStorage(std::unique_ptr<ISaveStorage> storage) {
    SaveState& s = St();
    s.storage = std::move(storage);
    if (s.storage) Adopt(*s.storage);
    s.data.reset();
    s.loaded = false;
    s.readOnly = false;
    ResetStatus();
}

SaveData& SaveService::Data() {
    if (!St().data) Load();
    return *St().data;
}

bool SaveService::IsLoaded() { return St().loaded && St().data; }
bool SaveService::IsReadOnly() { return St().readOnly; }
const SaveStatus& SaveService::Status() { return St().status; }

std::optional<std::string> SaveService::TakeNotice() { return std::exchange(St().notice, std::nullopt); }

bool SaveService::GrantLevelCards(SaveData& data) {
    bool changed = false;
    for (const CardRule& rule : CardRules::All()) {
        // Unlock level equal to the profile's level counts: a level 5 card is skipped at level 4
        // and added at level 5.
        if (CardRules::UnlockLevel(rule.id) > data.level) continue;
        const std::string name = EnumText(rule.id);
        if (std::find(data.ownedCards.begin(), data.ownedCards.end(), name) != data.ownedCards.end()) continue;
        data.ownedCards.push_back(name);
        changed = true;
    }
    return changed;
}

void SaveService::Load() {
    SaveState& s = St();
    if (s.loaded && s.data) return;
    ISaveStorage& storage = *Storage();

    bool changed = false;
    std::string text;
    std::unique_ptr<SaveData> data;
    switch (storage.Read(text)) {
        case ISaveStorage::ReadStatus::Found: {
            auto parsed = std::make_unique<SaveData>();
            std::string error;
            if (SaveData::TryParse(text, *parsed, error))
                data = std::move(parsed);
            else
                Log::Warning("[Save] corrupt save, starting fresh: " + error);
            break;
        }
        case ISaveStorage::ReadStatus::Corrupt:
            Log::Warning("[Save] corrupt save, starting fresh: no usable copy (the damaged files were kept aside)");
            break;
        case ISaveStorage::ReadStatus::Failed:
            // The profile may be intact behind a passing error: never write a fresh one over it.
            Log::Error("[Save] the stored profile could not be read; playing on an in-memory profile that "
                       "will not be saved this session");
            // Must be set before the Save() at the end of Load, which would otherwise write the
            // new profile over the unread one.
            s.readOnly = true;
            Fail(SaveHealth::ReadOnly, "the saved profile could not be read");
            break;
        case ISaveStorage::ReadStatus::NotFound:
            break;
    }
    if (!data) {
        data = std::make_unique<SaveData>(SaveData::NewProfile());
        changed = true;
    }
    // The profile is installed before the repairs because Save() takes it from the shared state,
    // not from a local.
    s.data = std::move(data);
    s.loaded = true;

    SaveData& d = *s.data;
    if (d.onlineKey.empty()) {
        d.onlineKey = SaveData::NewOnlineKey();
        changed = true;
    }
    // Sanitize runs first so that the cards are granted for a level already in range. With |= both
    // calls run whatever changed before; || would skip them.
    changed |= d.Sanitize(Clock::UtcNowTicks());
    changed |= GrantLevelCards(d);
    if (changed) Save();
}

bool SaveService::Save() {
    SaveState& s = St();
    if (!s.data || !s.storage || s.readOnly) return false;
    if (!s.storage->Write(s.data->ToJsonText())) {
        const std::string& error = s.storage->LastError();
        Fail(SaveHealth::WriteFailing, error.empty() ? "the profile could not be stored" : error);
        return false;
    }
    // ReadOnly cannot reach this point, so only a write failure is cleared here, along with a
    // notice nobody has taken yet. The next failure is then announced again.
    if (s.status.health == SaveHealth::WriteFailing) ResetStatus();
    return true;
}

void SaveService::ResetAll() {
    SaveState& s = St();
    ISaveStorage& storage = *Storage();
    // On a read-only profile the stored files stay, and the Save() below refuses too, so the reset
    // lasts only in memory.
    if (!s.readOnly) storage.Delete();
    auto data = std::make_unique<SaveData>(SaveData::NewProfile());
    for (const CardRule& rule : CardRules::All())
        if (CardRules::UnlockLevel(rule.id) == 1) data->ownedCards.push_back(EnumText(rule.id));
    s.data = std::move(data);
    s.loaded = true;
    Save();
}

void SaveService::Unload() {
    SaveState& s = St();
    s.storage.reset();
    s.data.reset();
    s.loaded = false;
    s.readOnly = false;
    ResetStatus();
}

}  // namespace keelwright
