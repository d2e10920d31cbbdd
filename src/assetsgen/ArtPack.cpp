/*
 * Serves hand-made sprites by key from one pack held in the service registry. Override goes
 * through Active, which fetches the pack when it is first needed, and then through Find.
 */
#include "assetsgen/ArtPack.h"

#include "core/ServiceRegistry.h"

namespace keelwright {

// The packed art and its loader, owned by the installed services.
struct ArtPackState {
    ArtPack::Loader loader;
    std::unique_ptr<ArtPack> active;
    bool tried = false;
};

namespace {
ArtPackState& State() { return ServiceRegistry::Ensure(ServiceRegistry::Current().artPack); }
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
    ArtPackState& s = State();
    if (!s.tried) {
        // Set before the loader runs, so an empty result is not retried and a lookup made by the
        // loader itself gets no pack.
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
    ArtPackState& s = State();
    s.loader = std::move(loader);
    s.active.reset();
    s.tried = false;
}

}  // namespace keelwright
