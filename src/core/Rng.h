#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace keelwright {

// The seeded subtractive generator (Knuth's, in the seeding and stepping form of ran3 with a
// 55-entry lag table). Every reproducible choice in the game draws from one, and which operations
// draw is part of its contract: Next(1) and Range(k, k) draw nothing, Pick of one element draws once.
class Rng {
public:
    explicit Rng(int32_t seed);

    int32_t Seed() const { return _seed; }

    int32_t Next(int32_t maxExclusive);
    int32_t Range(int32_t minInclusive, int32_t maxExclusive);
    float Float();
    bool Chance(float p);
    double Sample();  // one draw in [0, 1)

    template <class T>
    T Pick(const std::vector<T>& list) {
        if (list.empty()) return T{};
        return list[static_cast<std::size_t>(IntBelow(static_cast<int32_t>(list.size())))];
    }

    template <class T>
    void Shuffle(std::vector<T>& list) {
        for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 1; --i) {
            const int32_t j = IntBelow(i + 1);
            using std::swap;
            swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
        }
    }

private:
    int32_t Draw();
    int32_t IntBelow(int32_t n) { return static_cast<int32_t>(Sample() * n); }

    int32_t _seed;
    std::array<int32_t, 56> _table{};
    int32_t _inext = 0;
    int32_t _inextp = 21;
};

}  // namespace keelwright
