/*
 * Keeps the preferences in a map of typed values that the getters, the setters and Save reach
 * through Loaded, which fills it from the file on first access. Changes stay in memory until Save
 * writes the whole map out; Reload drops them, unsaved ones included.
 */
#include "core/PreferenceStore.h"

#include <cmath>
#include <map>
#include <optional>
#include <variant>

#include "core/DataFolder.h"
#include "core/FileIo.h"
#include "core/Json.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/ServiceRegistry.h"

namespace keelwright {

namespace fs = std::filesystem;

namespace {

using Value = std::variant<std::string, int32_t, float>;

}  // namespace

// The values in memory, owned by the installed services.
struct PreferenceStoreState {
    bool loaded = false;
    // std::less<> lets find take a string_view without building a std::string for each lookup.
    std::map<std::string, Value, std::less<>> values;
};

namespace {

using Prefs = PreferenceStoreState;

Prefs& P() { return ServiceRegistry::Ensure(ServiceRegistry::Current().preferences); }

void KeepAside(const fs::path& file, const std::string& why) {
    std::string error;
    const fs::path aside = FileIo::SetAside(file, ".corrupt", error);
    if (aside.empty())
        Log::Warning("[Prefs] unreadable preferences (" + why + ") could not be kept aside: " + error);
    else
        Log::Warning("[Prefs] unreadable preferences (" + why + ") kept aside as " + aside.string());
}

Prefs& Loaded() {
    Prefs& prefs = P();
    if (prefs.loaded) return prefs;
    // Set before reading, so a missing or broken file is tried once and not again on each access,
    // until Reload clears the flag.
    prefs.loaded = true;
    prefs.values.clear();
    const fs::path file = PreferenceStore::FilePath();
    std::string text, error;
    const auto status = FileIo::ReadText(file, text, error);
    if (status == FileIo::ReadStatus::Missing) return prefs;
    if (status == FileIo::ReadStatus::Failed) {
        Log::Warning("[Prefs] read failed: " + error);
        return prefs;
    }
    const ParsedJson parsed = ParseJson(text);
    // The old text is kept under another name because the next Save puts a new file at this path.
    if (!parsed || !parsed.value.is_object()) {
        KeepAside(file, parsed.tooDeep ? parsed.error : !parsed ? "not JSON" : "not an object");
        return prefs;
    }
    const Json& json = parsed.value;
    for (const auto& [key, value] : json.items()) {
        // Integers are tested before numbers in general, since is_number holds for both: 5 is
        // stored as an int32_t, while 5.5 and 3000000000, which is beyond int32_t, are stored as
        // floats.
        if (value.is_string())
            prefs.values[key] = value.get<std::string>();
        else if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX)
            prefs.values[key] = static_cast<int32_t>(value.get<int64_t>());
        else if (value.is_number() && std::isfinite(value.get<double>()))
            prefs.values[key] = value.get<float>();
        // Other values are not preferences this store wrote; they are dropped.
    }
    return prefs;
}

template <class T>
std::optional<T> Get(std::string_view key) {
    const auto& values = Loaded().values;
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    // get_if gives null when the stored type differs, and nothing is converted: GetFloat on a
    // stored int 5 returns the fallback.
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return std::nullopt;
}

// The type is replaced along with the value, so SetInt over a string leaves an int. Going through
// Loaded first matters: a load after the change would clear it.
void Set(std::string_view key, Value value) {
    auto& values = Loaded().values;
    const auto it = values.find(key);
    if (it == values.end())
        values.emplace(std::string(key), std::move(value));
    else
        it->second = std::move(value);
}

}  // namespace

fs::path PreferenceStore::FilePath() { return DataFolder::LocateConfig() / FileName; }

bool PreferenceStore::HasKey(std::string_view key) { return Loaded().values.find(key) != Loaded().values.end(); }

void PreferenceStore::DeleteKey(std::string_view key) {
    auto& values = Loaded().values;
    if (const auto it = values.find(key); it != values.end()) values.erase(it);
}


std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) {
    return Get<std::string>(key).value_or(std::string(fallback));
}
int32_t PreferenceStore::GetInt(std::string_view key, int32_t fallback) { return Get<int32_t>(key).value_or(fallback); }
float PreferenceStore::GetFloat(std::string_view key, float fallback) { return Get<float>(key).value_or(fallback); }

void PreferenceStore::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
void PreferenceStore::SetInt(std::string_view key, int32_t value) { Set(key, value); }
void PreferenceStore::SetFloat(std::string_view key, float value) {
    // JSON has no NaN or infinity; they would be written as null, and the next load would drop the
    // key.
    Set(key, std::isfinite(value) ? value : 0.0f);
}

bool PreferenceStore::Save() {
    Json json = Json::object();
    // The stored type has to survive the round trip: a float 1 is written as 1.0, not 1, so it
    // loads as a float again and GetFloat still finds it.
    for (const auto& [key, value] : Loaded().values) {
        if (const auto* s = std::get_if<std::string>(&value)) json[key] = *s;
        else if (const auto* i = std::get_if<int32_t>(&value)) json[key] = *i;
        else json[key] = static_cast<double>(std::get<float>(value));
    }
    const fs::path folder = DataFolder::ConfigPath();
    const fs::path file = folder / FileName;
    // The text goes to prefs.json.tmp first and then takes the real name, so a failed write leaves
    // the previous prefs.json in place. Both names share a folder because a rename cannot cross
    // file systems.
    fs::path tmp = file;
    tmp += ".tmp";
    std::string error;
    if (!FileIo::WriteDurable(tmp, json.dump(), error) || !FileIo::Rename(tmp, file, error)) {
        Log::Warning("[Prefs] write failed: " + error);
        return false;
    }
    // The rename changes the folder's own entries, so the folder is synced too, after the rename.
    FileIo::SyncDirectory(folder);
    return true;
}

void PreferenceStore::Reload() {
    // Uses P and not Loaded, which would read the file just to discard it.
    P().loaded = false;
    P().values.clear();
}

}  // namespace keelwright
