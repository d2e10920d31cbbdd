#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace keelwright {

// A multicast callback raised synchronously in subscription order. Subscribing or unsubscribing
// while it is being raised is safe: a handler removed during a raise is not called afterwards,
// one added during a raise is called from the next raise on.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Returns the id to unsubscribe with.
    uint64_t Subscribe(Handler h) {
        const uint64_t id = ++_nextId;
        _handlers->push_back({id, nullptr, std::make_shared<Handler>(std::move(h))});
        return id;
    }
    // A handler named by a key (for "unsubscribe, then subscribe" exactly-once hooks).
    void Subscribe(const void* key, Handler h) {
        _handlers->push_back({++_nextId, key, std::make_shared<Handler>(std::move(h))});
    }
    void Unsubscribe(uint64_t id) {
        std::erase_if(*_handlers, [&](const Entry& e) { return e.id == id; });
    }
    void Unsubscribe(const void* key) {
        std::erase_if(*_handlers, [&](const Entry& e) { return key && e.key == key; });
    }
    bool HasSubscribers() const { return !_handlers->empty(); }
    size_t Count() const { return _handlers->size(); }
    void Clear() { _handlers->clear(); }

    void Raise(Args... args) const {
        if (_handlers->empty()) return;
        auto snapshot = *_handlers;
        for (const auto& e : snapshot) {
            bool still = false;
            for (const auto& live : *_handlers)
                if (live.id == e.id) still = true;
            if (still) (*e.handler)(args...);
        }
    }

private:
    struct Entry {
        uint64_t id;
        const void* key;
        std::shared_ptr<Handler> handler;
    };
    std::shared_ptr<std::vector<Entry>> _handlers = std::make_shared<std::vector<Entry>>();
    uint64_t _nextId = 0;
};

}  // namespace keelwright
