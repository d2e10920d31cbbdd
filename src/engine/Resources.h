#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keelwright {

class Texture;

// Resources packed with the application, under "resources/" beside the executable's folder (or
// $KEELWRIGHT_RESOURCES), named like "KeelWright/Locales/Hebrew" with or without an extension.
// Every one is optional: a missing or unreadable resource is nullopt.
class Resources {
public:
    static std::filesystem::path Root();
    // Tests point the loader somewhere else; empty restores the default.
    static void SetRoot(std::filesystem::path root);

    // The file a name resolves to. Names with "..", absolute paths or backslashes are refused.
    static std::optional<std::filesystem::path> Locate(std::string_view name);
    static std::optional<std::string> ReadText(std::string_view name);
    static std::optional<std::vector<uint8_t>> ReadBytes(std::string_view name);
    // A PNG or other image decoded into an RGBA texture.
    static std::shared_ptr<Texture> LoadTexture(std::string_view name, bool repeat = false);
};

}  // namespace keelwright
