#pragma once

#include <algorithm>

namespace keelwright {

// A token bucket: `burst` messages at once, refilled at `perSecond`.
class RateLimiter {
public:
    explicit RateLimiter(double perSecond = 20.0, double burst = 40.0) : _perSecond(perSecond), _burst(burst), _tokens(burst) {}

    // True when a message arriving at `now` (seconds) is within the limit.
    bool Allow(double now) {
        if (_last >= 0.0 && now > _last) _tokens = std::min(_burst, _tokens + (now - _last) * _perSecond);
        _last = std::max(_last, now);
        if (_tokens < 1.0) return false;
        _tokens -= 1.0;
        return true;
    }

private:
    double _perSecond;
    double _burst;
    double _tokens;
    double _last = -1.0;
};

}  // namespace keelwright
