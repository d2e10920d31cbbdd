#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace keelwright {

// A multicast callback. Handlers run synchronously in subscription order. Subscribing or
// unsubscribing from inside a handler is safe: a handler added during a raise first runs on the
// next raise, and a handler removed during a raise is not called again.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    Token Subscribe(Handler handler) { return Add(nullptr, std::move(handler)); }
    // A handler named by a key, for "unsubscribe, then subscribe" exactly-once hooks.
    void Subscribe(const void* key, Handler handler) { Add(key, std::move(handler)); }

    void Unsubscribe(Token token) {
        RemoveIf([token](const Entry& e) { return e.token == token; });
    }
    void Unsubscribe(const void* key) {
        if (key) RemoveIf([key](const Entry& e) { return e.key == key; });
    }

    void Clear() {
        for (auto& entry : _entries) entry->alive = false;
        _entries.clear();
    }

    bool Empty() const { return _entries.empty(); }
    bool HasSubscribers() const { return !_entries.empty(); }
    size_t Count() const { return _entries.size(); }

    void Raise(Args... args) const {
        if (_entries.empty()) return;
        // A snapshot keeps the walk valid when handlers change the list.
        const auto snapshot = _entries;
        for (const auto& entry : snapshot)
            if (entry->alive) entry->handler(args...);
    }
    void operator()(Args... args) const { Raise(args...); }

private:
    struct Entry {
        Token token;
        const void* key;
        Handler handler;
        bool alive;
    };

    Token Add(const void* key, Handler handler) {
        const Token token = ++_lastToken;
        _entries.push_back(std::make_shared<Entry>(Entry{token, key, std::move(handler), true}));
        return token;
    }

    template <class Pred>
    void RemoveIf(Pred pred) {
        for (auto& entry : _entries)
            if (pred(*entry)) entry->alive = false;
        std::erase_if(_entries, [&](const auto& e) { return pred(*e); });
    }

    std::vector<std::shared_ptr<Entry>> _entries;
    Token _lastToken = 0;
};

}  // namespace keelwright
