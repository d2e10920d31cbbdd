#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keelwright {

// The folder of resources packed with the game, for the headless core: $KEELWRIGHT_RESOURCES when
// set, else the first folder of Candidates() that exists, found from the executable's own folder so
// that the game started from any working folder finds them. A resource "KeelWright/ContentCatalog"
// is the file <root>/KeelWright/ContentCatalog.json.
class ResourceFolder {
public:
    // Where the installed tree keeps the resources, relative to the folder of the installed
    // executable (set by the build from its install directories).
    static std::string_view InstalledRelativeToExecutable();
    // The folders searched, in order, for an executable in `executableDir` started in `workingDir`:
    // "resources" inside the executable's folder (the build tree links the source folder there; an
    // unpacked archive ships it there), the installed tree's data folder, "resources" beside the
    // executable's folder, and last "resources" in the working folder.
    static std::vector<std::filesystem::path> Candidates(const std::filesystem::path& executableDir,
                                                         const std::filesystem::path& workingDir);
    // The first of the candidates that is a folder, or none.
    static std::optional<std::filesystem::path> Find(const std::filesystem::path& executableDir,
                                                     const std::filesystem::path& workingDir);

    enum class Status { Found, Missing, Failed };
    struct Text {
        Status status = Status::Missing;
        std::string text;
        std::string error;  // why reading failed
    };

    static std::filesystem::path Root();
    // The file of a resource path; empty when the path is not a plain relative path (no "..", not absolute).
    static std::filesystem::path PathOf(std::string_view resourcePath, std::string_view extension);
    static Text ReadText(std::string_view resourcePath, std::string_view extension);
};

}  // namespace keelwright
