#include "assetsgen/ArtPack.h"

namespace keelwright {

namespace {
struct PackState {
    ArtPack::Loader loader;
    std::unique_ptr<ArtPack> active;
    bool tried = false;
};
PackState& State() {
    static PackState state;
    return state;
}
}  // namespace

SpritePtr ArtPack::Find(const std::string& key) {
    if (!_built) {
        _built = true;
        for (const Entry& e : entries)
            if (e.sprite && !e.key.empty()) _map[e.key] = e.sprite;
    }
    const auto it = _map.find(key);
    return it == _map.end() ? nullptr : it->second;
}

ArtPack* ArtPack::Active() {
    PackState& s = State();
    if (!s.tried) {
        s.tried = true;
        if (s.loader) s.active = s.loader();
    }
    return s.active.get();
}

SpritePtr ArtPack::Override(const std::string& key) {
    ArtPack* pack = Active();
    return pack ? pack->Find(key) : nullptr;
}

void ArtPack::SetLoader(Loader loader) {
    PackState& s = State();
    s.loader = std::move(loader);
    s.active.reset();
    s.tried = false;
}

}  // namespace keelwright
