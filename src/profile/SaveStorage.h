#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace keelwright {

// Where the profile's JSON text lives.
class ISaveStorage {
public:
    enum class ReadStatus {
        Found,     // usable text was read
        NotFound,  // nothing is stored
        Corrupt,   // only unusable text is stored; it was kept aside
        Failed,    // some copy could not be read: the stored profile may still exist
    };
    // Tells whether a stored text can be loaded; on false it says why.
    using Validator = std::function<bool(const std::string& text, std::string& why)>;
    // Tells whether a backup holds more of what the player owns than the text about to replace it,
    // so it must stay.
    using BackupGuard = std::function<bool(const std::string& backup, const std::string& replacement)>;

    virtual ~ISaveStorage() = default;

    // Reads the stored text, passing over unusable copies (kept aside, never deleted).
    virtual ReadStatus Read(std::string& json) = 0;
    // Stores the text, replacing what was stored; false (logged, see LastError) when it could not
    // be stored.
    virtual bool Write(const std::string& json) = 0;
    virtual void Delete() = 0;

    // True with the stored text when some usable, non-empty text is stored.
    bool TryRead(std::string& json) { return Read(json) == ReadStatus::Found; }

    void SetValidator(Validator validator) { _validator = std::move(validator); }
    void SetBackupGuard(BackupGuard guard) { _backupGuard = std::move(guard); }

    // Why the last write failed; empty after a write that succeeded.
    const std::string& LastError() const { return _lastError; }

protected:
    bool Usable(const std::string& text, std::string& why) const {
        if (text.empty()) {
            why = "empty";
            return false;
        }
        return !_validator || _validator(text, why);
    }

    Validator _validator;
    BackupGuard _backupGuard;
    std::string _lastError;
};

// The profile as a file in the player's data folder, written atomically: the text goes to ".tmp",
// is flushed to the disk and then replaces the main file, whose previous (usable) version is kept
// as ".bak" unless the backup holds more of what the player owns. Unusable files are renamed to
// ".corrupt" rather than overwritten. Only regular files are read. A failed write clears a stale
// ".tmp" and is tried once more.
class FileSaveStorage final : public ISaveStorage {
public:
    // `fileName` must be a plain file name; anything else is refused (logged) in favour of the
    // default save file name.
    explicit FileSaveStorage(std::string_view fileName);

    ReadStatus Read(std::string& json) override;
    bool Write(const std::string& json) override;
    void Delete() override;

    const std::filesystem::path& Path() const { return _path; }
    std::filesystem::path TmpPath() const { return WithSuffix(".tmp"); }
    std::filesystem::path BakPath() const { return WithSuffix(".bak"); }

    static bool IsPlainFileName(std::string_view fileName);

private:
    std::filesystem::path WithSuffix(const char* suffix) const;
    bool WriteOnce(const std::string& json, std::string& error);
    void ClearStaleTmp();
    void RotateBackup();
    void KeepAside(const std::filesystem::path& file, const std::string& why) const;

    std::filesystem::path _path;
    bool _toldBackupKept = false;
};

// The profile under one key of the preference store.
class PrefsSaveStorage final : public ISaveStorage {
public:
    static constexpr std::string_view Key = "keelwright.save.v1";

    ReadStatus Read(std::string& json) override;
    bool Write(const std::string& json) override;
    void Delete() override;
};

}  // namespace keelwright
