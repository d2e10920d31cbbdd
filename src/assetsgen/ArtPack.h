#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assetsgen/Sprite.h"

namespace keelwright {

// Hand-made sprites that replace generated pictures, keyed by the sprite factory's keys. The pack
// is read once per process through the installed loader (the platform layer reads the packed
// resource "KeelWright/ArtPack"); without one, or when it finds nothing, every picture is generated.
class ArtPack {
public:
    struct Entry {
        std::string key;
        SpritePtr sprite;
    };

    std::vector<Entry> entries;

    // The sprite under `key`, or none. The lookup map is built on first use: entries without a
    // sprite or with an empty key are skipped, and a later entry replaces an earlier one.
    SpritePtr Find(const std::string& key);

    using Loader = std::function<std::unique_ptr<ArtPack>()>;

    // The loaded pack, or none; the loader runs at the first call only.
    static ArtPack* Active();
    static SpritePtr Override(const std::string& key);
    // Installs the loader and forgets any loaded pack, so the next lookup loads again.
    static void SetLoader(Loader loader);

private:
    std::unordered_map<std::string, SpritePtr> _map;
    bool _built = false;
};

}  // namespace keelwright
