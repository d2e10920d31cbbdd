#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace keelwright {

// The key-value preference store: string, int and float values kept in memory and written to
// prefs.json in the configuration folder by Save() (atomically, mode 0600). The file is read on
// first use. A file that cannot be read as preferences is kept aside as prefs.json.corrupt and
// logged; the store then starts empty. Main thread only.
class PreferenceStore {
public:
    static constexpr std::string_view FileName = "prefs.json";

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);

    // A value of another type under the key reads as the fallback.
    static std::string GetString(std::string_view key, std::string_view fallback = {});
    static int32_t GetInt(std::string_view key, int32_t fallback = 0);
    static float GetFloat(std::string_view key, float fallback = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, int32_t value);
    static void SetFloat(std::string_view key, float value);

    // Writes the file; false (logged) when it could not be written.
    static bool Save();
    // Forgets the values in memory, so the next access reads the file again (the folder may have moved).
    static void Reload();
    static std::filesystem::path FilePath();
};

}  // namespace keelwright
