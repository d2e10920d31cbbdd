#include "core/ServiceRegistry.h"

#include <utility>

namespace keelwright {

namespace {

template <class T>
bool Drop(std::shared_ptr<T>& slot) {
    if (!slot) return false;
    // Out of the slot first: a teardown that reaches its own entry point finds an empty slot.
    std::shared_ptr<T> held = std::move(slot);
    held.reset();
    return true;
}

}  // namespace

void ServiceInstances::Release() {
    // A teardown may make a state again through its entry point; a few rounds clear those too.
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        any |= Drop(battleScreen);
        any |= Drop(screenUi);
        any |= Drop(tweens);
        any |= Drop(menu);
        any |= Drop(pictures);
        any |= Drop(artPack);
        any |= Drop(battleArt);
        any |= Drop(matchmaking);
        any |= Drop(invite);
        any |= Drop(roomBattles);
        any |= Drop(rooms);
        any |= Drop(runner);
        any |= Drop(audio);
        any |= Drop(app);
        any |= Drop(audioDevice);
        any |= Drop(resources);
        any |= Drop(match);
        any |= Drop(commerce);
        any |= Drop(locale);
        any |= Drop(progression);
        any |= Drop(save);
        any |= Drop(content);
        any |= Drop(network);
        any |= Drop(preferences);
        any |= Drop(events);
        any |= Drop(clock);
        if (!any) return;
    }
}

ServiceInstances::~ServiceInstances() { Release(); }

ServiceInstances& ServiceRegistry::Current() {
    if (_installed) return *_installed;
    // Never destroyed: states torn down at exit could otherwise reach a set already gone.
    static ServiceInstances* const process = new ServiceInstances;
    return *process;
}

ServiceInstances* ServiceRegistry::Install(ServiceInstances* instances) { return std::exchange(_installed, instances); }

}  // namespace keelwright
