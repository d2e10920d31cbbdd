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

    Token Subscribe(Handler handler) {
        const Token token = ++_lastToken;
        _entries.push_back(std::make_shared<Entry>(Entry{token, std::move(handler), true}));
        return token;
    }

    void Unsubscribe(Token token) {
        for (auto& entry : _entries)
            if (entry->token == token) entry->alive = false;
        std::erase_if(_entries, [token](const auto& e) { return e->token == token; });
    }

    void Clear() {
        for (auto& entry : _entries) entry->alive = false;
        _entries.clear();
    }

    bool Empty() const { return _entries.empty(); }

    void operator()(Args... args) const {
        if (_entries.empty()) return;
        // A snapshot keeps the walk valid when handlers change the list.
        const auto snapshot = _entries;
        for (const auto& entry : snapshot)
            if (entry->alive) entry->handler(args...);
    }

private:
    struct Entry {
        Token token;
        Handler handler;
        bool alive;
    };
    std::vector<std::shared_ptr<Entry>> _entries;
    Token _lastToken = 0;
};

}  // namespace keelwright
