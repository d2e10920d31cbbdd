#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace keelwright {

// The folder of resources packed with the game, for the headless core: $KEELWRIGHT_RESOURCES when
// set, else the folder "resources" beside the executable's folder (or inside it, or in the working
// folder). A resource "KeelWright/ContentCatalog" is the file resources/KeelWright/ContentCatalog.json.
class ResourceFolder {
public:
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
