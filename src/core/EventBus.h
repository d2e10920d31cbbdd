#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>

#include "core/GameTypes.h"

namespace keelwright {

// The profile services announce their changes here.
struct CurrencyChangedEvent {
    CurrencyType type = CurrencyType::Coins;
    int32_t newAmount = 0;  // the balance after the change
    int32_t delta = 0;      // the change requested
};

struct InventoryChangedEvent {
    CosmeticKind kind = CosmeticKind::Skin;
    std::optional<std::string> id;  // none for deck and chest-slot changes
};

struct LevelUpEvent {
    int32_t newLevel = 0;
};

struct ProfileChangedEvent {};

// The game's publish/subscribe hub (the installed services') keyed by the type of the event
// record. Main thread only; handlers run synchronously inside Publish, in subscription order. A
// handler may subscribe or unsubscribe others (or itself) while it runs: the publication in
// progress calls the handlers that were subscribed when it began and are still subscribed.
class EventBus {
public:
    using Subscription = uint64_t;

    // Adds a handler for events of type E; the same handler subscribed twice is called twice.
    template <class E>
    static Subscription Subscribe(std::function<void(const E&)> handler) {
        return Add(typeid(E), [h = std::move(handler)](const void* evt) { h(*static_cast<const E*>(evt)); });
    }
    // Removes one subscription; the type's entry goes when its last handler does.
    static void Unsubscribe(Subscription subscription);

    template <class E>
    static void Publish(const E& evt) {
        Dispatch(typeid(E), &evt);
    }

    static void Clear();
    template <class E>
    static int HandlerCount() {
        return Count(typeid(E));
    }

private:
    static Subscription Add(std::type_index type, std::function<void(const void*)> handler);
    static void Dispatch(std::type_index type, const void* evt);
    static int Count(std::type_index type);
};

// Unsubscribes when it goes out of scope.
class ScopedSubscription {
public:
    ScopedSubscription() = default;
    explicit ScopedSubscription(EventBus::Subscription s) : _subscription(s) {}
    ScopedSubscription(ScopedSubscription&& o) noexcept : _subscription(o._subscription) { o._subscription = 0; }
    ScopedSubscription& operator=(ScopedSubscription&& o) noexcept {
        if (this != &o) {
            Reset();
            _subscription = o._subscription;
            o._subscription = 0;
        }
        return *this;
    }
    ~ScopedSubscription() { Reset(); }
    void Reset() {
        if (_subscription) EventBus::Unsubscribe(_subscription);
        _subscription = 0;
    }

private:
    EventBus::Subscription _subscription = 0;
};

}  // namespace keelwright
