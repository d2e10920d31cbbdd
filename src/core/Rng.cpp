/*
 * Turns a 32-bit seed into a repeatable stream of numbers. The constructor fills the lag table,
 * Draw steps two indices around it and overwrites one entry per draw, and the public methods scale
 * the result through Sample. Since each draw changes the table, equal seeds give equal results
 * only for the same calls in the same order.
 */
#include "core/Rng.h"

#include <limits>

namespace keelwright {

namespace {
constexpr int32_t M = std::numeric_limits<int32_t>::max();

// Wrapping signed 32-bit subtraction (the reference arithmetic never traps on overflow).
constexpr int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
}  // namespace

Rng::Rng(int32_t seed) : _seed(seed) {
    // Negating the smallest int32 would overflow, so that seed counts as M.
    const int32_t d = seed == std::numeric_limits<int32_t>::min() ? M : (seed < 0 ? -seed : seed);
    int32_t mj = 161803398 - d;
    _table[55] = mj;
    int32_t mk = 1;
    for (int32_t i = 1; i < 55; ++i) {
        // 21 and 55 share no factor, so the slots 21, 42, 8 and so on reach 1 to 54 once each.
        const int32_t ii = (21 * i) % 55;
        _table[static_cast<std::size_t>(ii)] = mk;
        mk = Sub(mj, mk);
        if (mk < 0) mk += M;
        mj = _table[static_cast<std::size_t>(ii)];
    }
    for (int k = 0; k < 4; ++k) {
        for (int32_t i = 1; i < 56; ++i) {
            int32_t v = Sub(_table[static_cast<std::size_t>(i)], _table[static_cast<std::size_t>(1 + (i + 30) % 55)]);
            if (v < 0) v += M;
            _table[static_cast<std::size_t>(i)] = v;
        }
    }
    _inext = 0;
    _inextp = 21;
}

int32_t Rng::Draw() {
    if (++_inext >= 56) _inext = 1;
    if (++_inextp >= 56) _inextp = 1;
    int32_t r = Sub(_table[static_cast<std::size_t>(_inext)], _table[static_cast<std::size_t>(_inextp)]);
    // Keeps the result within 0 to M - 1, so Sample stays below 1.
    if (r == M) r = M - 1;
    if (r < 0) r += M;
    _table[static_cast<std::size_t>(_inext)] = r;
    return r;
}

double Rng::Sample() { return Draw() * (1.0 / M); }

int32_t Rng::Next(int32_t maxExclusive) {
    if (maxExclusive <= 1) return 0;
    return IntBelow(maxExclusive);
}

int32_t Rng::Range(int32_t minInclusive, int32_t maxExclusive) {
    if (minInclusive >= maxExclusive) return minInclusive;
    // 64-bit, as the span from a negative minimum may exceed int32.
    const int64_t span = static_cast<int64_t>(maxExclusive) - minInclusive;
    return static_cast<int32_t>(static_cast<int64_t>(Sample() * static_cast<double>(span)) + minInclusive);
}

float Rng::Float() { return static_cast<float>(Sample()); }

bool Rng::Chance(float p) { return Sample() < static_cast<double>(p); }

}  // namespace keelwright
