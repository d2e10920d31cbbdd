/*
 * Keeps type-erased handlers in one list per event type, inside the current services' state. The
 * public templates wrap and unwrap the event pointer under the same type key, which keeps the cast
 * back valid.
 */
#include "core/EventBus.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/ServiceRegistry.h"

namespace keelwright {

namespace {

struct Entry {
    EventBus::Subscription id = 0;
    // Shared, so a snapshot keeps the function alive while a handler removes its own subscription.
    std::shared_ptr<std::function<void(const void*)>> handler;
};

}  // namespace

// The subscriptions, owned by the installed services.
struct EventBusState {
    std::unordered_map<std::type_index, std::vector<Entry>> map;
    // Starts at 1 because ScopedSubscription uses 0 for "none".
    EventBus::Subscription nextId = 1;
};

namespace {

using BusState = EventBusState;

BusState& Bus() { return ServiceRegistry::Ensure(ServiceRegistry::Current().events); }

}  // namespace

EventBus::Subscription EventBus::Add(std::type_index type, std::function<void(const void*)> handler) {
    BusState& bus = Bus();
    const Subscription id = bus.nextId++;
    bus.map[type].push_back({id, std::make_shared<std::function<void(const void*)>>(std::move(handler))});
    return id;
}

void EventBus::Unsubscribe(Subscription subscription) {
    auto& map = Bus().map;
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto& list = it->second;
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == subscription; });
        if (found == list.end()) continue;
        list.erase(found);
        // Invalidates `it` and `list`, so the return must follow.
        if (list.empty()) map.erase(it);
        return;
    }
}

void EventBus::Dispatch(std::type_index type, const void* evt) {
    auto& map = Bus().map;
    const auto it = map.find(type);
    if (it == map.end()) return;
    // Copied because a handler may grow or erase the list. With handlers 1, 2 and 3, if 1 removes
    // 2 and adds 4, this publication still calls 3 but neither 2 nor 4.
    const std::vector<Entry> snapshot = it->second;
    for (const Entry& entry : snapshot) {
        // Skip handlers removed by an earlier handler of this publication.
        const auto now = map.find(type);
        if (now == map.end()) return;
        const bool live = std::any_of(now->second.begin(), now->second.end(),
                                      [&](const Entry& e) { return e.id == entry.id; });
        if (live) (*entry.handler)(evt);
    }
}

// Leaves nextId alone, so an old id cannot remove a later subscription.
void EventBus::Clear() { Bus().map.clear(); }

int EventBus::Count(std::type_index type) {
    const auto it = Bus().map.find(type);
    return it == Bus().map.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace keelwright
