#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace keelwright {

// English is written in the code; Hebrew comes from a tab-separated table packed with the game.
// Translate() maps texts through exact entries and "~"-prefixed patterns; VisualLine() turns a
// right-to-left line into the order a left-to-right renderer draws.
class Locale {
public:
    static constexpr std::string_view Preference = "keelwright.language";
    static constexpr std::string_view Assets = "KeelWright/Locales/";

    // True when the stored language is "he"; a missing preference counts as Hebrew.
    static bool Hebrew();
    static void SetLanguage(bool hebrew);

    // Reads the table once; later calls do nothing. A missing table is logged, and reported once
    // by TakeMissingTable() so the screen in front can tell the player.
    static void Load();
    static bool TakeMissingTable();
    static std::string Translate(const std::string& text);
    static bool RightToLeft(std::string_view text);
    static std::string VisualLine(const std::string& line);

    // Where the language preference lives (the preference store) and where the table comes from
    // (the packed resource). Start-up installs both; tests install their own.
    struct Backend {
        std::function<std::optional<std::string>(std::string_view key)> getPreference;
        std::function<void(std::string_view key, const std::string& value)> setPreferenceAndSave;
        std::function<std::optional<std::string>()> readTable;
    };
    static void SetBackend(Backend backend);
    // Forgets the loaded table so the next translation reads it again.
    static void Unload();

    // Parses one table into the exact map and pattern list (used by Load).
    static void Parse(const std::string& table);

private:
    static std::optional<std::string> Exact(const std::string& text);
    static std::string TranslateLoaded(const std::string& text);
    // The loaded table and the backend are the installed services' (LocaleState in Locale.cpp, so
    // only it instantiates the regular expressions).
};

}  // namespace keelwright
