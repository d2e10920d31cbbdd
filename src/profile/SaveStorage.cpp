/*
 * Stores the profile text either as a file with a ".tmp" and a ".bak" beside it, or under one
 * preference key. A file write goes to ".tmp", copies the current main file to ".bak", then
 * renames ".tmp" over the main file, so an interruption at any step leaves a complete copy to
 * read. Read looks in the order ".tmp", main, ".bak" and takes the first text the validator
 * accepts. Unusable texts are moved aside, and the backup guard decides whether ".bak" may be
 * replaced.
 */
#include "profile/SaveStorage.h"

#include <system_error>

#include "core/DataFolder.h"
#include "core/FileIo.h"
#include "core/GameConstants.h"
#include "core/Log.h"
#include "core/PreferenceStore.h"

namespace keelwright {

namespace fs = std::filesystem;

// Only the whole name is compared with the dot names, so "a..b" passes while "..", "a/b" and "a\b"
// are refused.
bool FileSaveStorage::IsPlainFileName(std::string_view fileName) {
    if (fileName.empty() || fileName == "." || fileName == "..") return false;
    for (const char c : fileName)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

FileSaveStorage::FileSaveStorage(std::string_view fileName) {
    if (!IsPlainFileName(fileName)) {
        Log::Warning("[Save] refused save file name \"" + std::string(fileName) + "\", using the default");
        fileName = GameConstants::SaveFileName;
    }
    _path = DataFolder::Path() / std::string(fileName);
}

// Appends to the full name instead of replacing its extension: "x.json" becomes "x.json.tmp". The
// file stays in the same folder, which lets the rename replace the main file in one step.
fs::path FileSaveStorage::WithSuffix(const char* suffix) const {
    fs::path p = _path;
    p += suffix;
    return p;
}

// A failure to move the file is only logged; the caller carries on either way.
void FileSaveStorage::KeepAside(const fs::path& file, const std::string& why) const {
    std::string error;
    const fs::path aside = FileIo::SetAside(file, ".corrupt", error);
    if (aside.empty())
        Log::Warning("[Save] corrupt save " + file.filename().string() + " (" + why + ") could not be kept aside: " +
                     error);
    else
        Log::Warning("[Save] corrupt save " + file.filename().string() + " (" + why + ") kept aside as " +
                     aside.filename().string());
}

ISaveStorage::ReadStatus FileSaveStorage::Read(std::string& json) {
    bool failed = false;
    bool corrupt = false;
    std::string text, error, why;

    // A complete ".tmp" is the newest profile: its write was interrupted before it replaced the main
    // file. Finish that write. A partial one is left for the next write to overwrite.
    const fs::path tmp = TmpPath();
    // The text is returned even when Write fails here, since it is already in memory and known to
    // be usable.
    if (FileIo::ReadText(tmp, text, error) == FileIo::ReadStatus::Ok && Usable(text, why)) {
        if (Write(text)) Log::Info("[Save] finished an interrupted write");
        json = std::move(text);
        return ReadStatus::Found;
    }

    // The main file comes before the backup because it is newer. Inside the switch, continue moves
    // on to the next file, while break only leaves the switch and goes on to the usability check.
    for (const fs::path& file : {_path, BakPath()}) {
        error.clear();
        switch (FileIo::ReadText(file, text, error)) {
            case FileIo::ReadStatus::Missing:
                continue;
            case FileIo::ReadStatus::Failed:
                Log::Warning("[Save] read failed: " + error);
                failed = true;
                continue;
            case FileIo::ReadStatus::Ok:
                break;
        }
        if (Usable(text, why)) {
            json = std::move(text);
            return ReadStatus::Found;
        }
        // An empty file holds nothing worth keeping, so it is neither moved nor counted as
        // corrupt; if both files are empty the result is NotFound.
        if (!text.empty()) {
            KeepAside(file, why);
            corrupt = true;
        }
    }
    // Failed outranks Corrupt: one unreadable copy may still be a good profile, and SaveService
    // then writes nothing. Neither matters if the other copy was usable, as that has already
    // returned Found.
    if (failed) return ReadStatus::Failed;
    return corrupt ? ReadStatus::Corrupt : ReadStatus::NotFound;
}

bool FileSaveStorage::Write(const std::string& json) {
    std::string error;
    if (!WriteOnce(json, error)) {
        // A ".tmp" left behind in a state no write can replace (a folder, a file without write
        // permission) would fail every save from now on.
        ClearStaleTmp();
        error.clear();
        if (!WriteOnce(json, error)) {
            Log::Warning("[Save] write failed: " + error);
            _lastError = error;
            return false;
        }
    }
    _lastError.clear();
    return true;
}

bool FileSaveStorage::WriteOnce(const std::string& json, std::string& error) {
    const fs::path folder = _path.parent_path();
    const fs::path tmp = TmpPath();
    if (!FileIo::EnsureFolder(folder, error) || !FileIo::WriteDurable(tmp, json, error)) return false;
    // Must come between the two steps: after the new text is complete in ".tmp", and before the
    // rename replaces the main file that is to become the backup. It returns nothing, so a failed
    // backup does not stop the write.
    RotateBackup();
    error.clear();
    if (!FileIo::Rename(tmp, _path, error)) return false;
    FileIo::SyncDirectory(folder);
    return true;
}

// Keeps the current main file as the backup, but only when it holds a usable profile that owns at
// least what the backup does: a broken, unreadable or poorer main file never replaces a good backup.
void FileSaveStorage::RotateBackup() {
    std::string current, why, error;
    switch (FileIo::ReadText(_path, current, error)) {
        case FileIo::ReadStatus::Missing:
            return;
        // Moved away because the rename that follows would otherwise overwrite a file whose
        // content is unknown.
        case FileIo::ReadStatus::Failed:
            KeepAside(_path, error);
            return;
        case FileIo::ReadStatus::Ok:
            break;
    }
    if (!Usable(current, why)) {
        if (!current.empty()) KeepAside(_path, why);
        return;
    }
    std::string backup;
    // The guard is asked only about a backup that can be read and is usable; any other backup is
    // simply replaced. If ".bak" owns a skin the main file lacks, ".bak" stays as it is and the
    // main file is still replaced.
    if (_backupGuard && FileIo::ReadText(BakPath(), backup, error) == FileIo::ReadStatus::Ok &&
        Usable(backup, why) && _backupGuard(backup, current)) {
        // This is reached on each write while the backup is richer, so the warning is logged once
        // per storage object.
        if (!_toldBackupKept)
            Log::Warning("[Save] kept " + BakPath().filename().string() + ": it holds more than " +
                         _path.filename().string());
        _toldBackupKept = true;
        return;
    }
    error.clear();
    if (!FileIo::Duplicate(_path, BakPath(), error)) Log::Warning("[Save] backup failed: " + error);
}

void FileSaveStorage::ClearStaleTmp() {
    const fs::path tmp = TmpPath();
    std::error_code ec;
    // Looks at the link itself, not at what it points to, so a dangling link is found too and
    // removing it leaves its target alone.
    const auto status = fs::symlink_status(tmp, ec);
    if (ec || !fs::exists(status)) return;
    if (fs::is_regular_file(status) || fs::is_symlink(status)) {
        fs::remove(tmp, ec);
        if (ec) Log::Warning("[Save] could not clear " + tmp.filename().string() + ": " + ec.message());
        return;
    }
    // Something that is not a file this game wrote: keep it, out of the way.
    std::string error;
    const fs::path aside = FileIo::SetAside(tmp, ".stale", error);
    if (aside.empty()) Log::Warning("[Save] could not clear " + tmp.filename().string() + ": " + error);
}

// Removing a file that does not exist is not an error, so no warning is logged for it. Copies that
// were set aside are not touched.
void FileSaveStorage::Delete() {
    for (const fs::path& file : {_path, BakPath(), TmpPath()}) {
        std::error_code ec;
        fs::remove(file, ec);
        if (ec) Log::Warning("[Save] delete failed: " + file.string() + ": " + ec.message());
    }
    FileIo::SyncDirectory(_path.parent_path());
}

ISaveStorage::ReadStatus PrefsSaveStorage::Read(std::string& json) {
    if (!PreferenceStore::HasKey(Key)) return ReadStatus::NotFound;
    std::string text = PreferenceStore::GetString(Key);
    std::string why;
    if (Usable(text, why)) {
        json = std::move(text);
        return ReadStatus::Found;
    }
    if (text.empty()) return ReadStatus::NotFound;
    // Keep the unusable text under a key of its own rather than losing it.
    const std::string aside = std::string(Key) + ".corrupt";
    // The copy is stored before the original key is deleted, so the text exists under at least one
    // key throughout.
    PreferenceStore::SetString(aside, text);
    PreferenceStore::DeleteKey(Key);
    PreferenceStore::Save();
    Log::Warning("[Save] corrupt save (" + why + ") kept aside under " + aside);
    return ReadStatus::Corrupt;
}

bool PrefsSaveStorage::Write(const std::string& json) {
    PreferenceStore::SetString(Key, json);
    if (!PreferenceStore::Save()) {
        _lastError = "the preference file could not be written";
        return false;
    }
    _lastError.clear();
    return true;
}

void PrefsSaveStorage::Delete() {
    PreferenceStore::DeleteKey(Key);
    PreferenceStore::Save();
}

}  // namespace keelwright
