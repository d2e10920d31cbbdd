#pragma once

#include <filesystem>
#include <string>

namespace keelwright {

// Where the player's files live.
class DataFolder {
public:
    // The data folder (saves): $KEELWRIGHT_DATA_DIR, else $XDG_DATA_HOME/keelwright, else
    // ~/.local/share/keelwright. Created on demand (mode 0700); when it cannot be created the
    // path is still returned and the failure logged.
    static std::filesystem::path Path();
    // The configuration folder (preferences): $KEELWRIGHT_CONFIG_DIR, else $XDG_CONFIG_HOME/keelwright,
    // else ~/.config/keelwright. Created on demand.
    static std::filesystem::path ConfigPath();

    // The folder without creating it.
    static std::filesystem::path Locate();
    static std::filesystem::path LocateConfig();
};

}  // namespace keelwright
