/*
 * Picks the data and configuration folders from the environment, afresh on each call, so a changed
 * variable takes effect at once. Path and ConfigPath also create the folder they locate.
 */
#include "core/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/FileIo.h"
#include "core/Log.h"

namespace keelwright {

namespace fs = std::filesystem;

namespace {

// Unset and empty both come back as an empty string, so an empty variable falls through to the
// next choice.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Falls back from HOME to the user database, then to the temporary folder.
fs::path Home() {
    if (std::string home = Env("HOME"); !home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

// XDG folders must be absolute; a relative one is ignored.
fs::path Resolve(const char* overrideVar, const char* xdgVar, const char* homeRelative) {
    // The override is used as it stands: it may be relative, and no "keelwright" is appended.
    if (std::string own = Env(overrideVar); !own.empty()) return own;
    if (std::string xdg = Env(xdgVar); !xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "keelwright";
    return Home() / homeRelative / "keelwright";
}

fs::path Ensure(fs::path folder) {
    std::string error;
    if (!FileIo::EnsureFolder(folder, error)) Log::Warning("[Data] cannot create folder: " + error);
    return folder;
}

}  // namespace

fs::path DataFolder::Locate() { return Resolve("KEELWRIGHT_DATA_DIR", "XDG_DATA_HOME", ".local/share"); }
fs::path DataFolder::LocateConfig() { return Resolve("KEELWRIGHT_CONFIG_DIR", "XDG_CONFIG_HOME", ".config"); }
fs::path DataFolder::Path() { return Ensure(Locate()); }
fs::path DataFolder::ConfigPath() { return Ensure(LocateConfig()); }

}  // namespace keelwright
