#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace keelwright {

// A cell of the square battle grid: x is the column (shown as a letter), y the row from the top
// (shown as a number from 1).
struct Coord {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Coord() = default;
    constexpr Coord(int32_t x_, int32_t y_) : x(x_), y(y_) {}

    static const Coord Invalid;
    // Up, right, down, left: neighbour walks use this order, so ties break by it.
    static const std::array<Coord, 4> Dirs4;

    // Only the lower bound: a board checks its own upper bound (Board::InBounds).
    constexpr bool IsValid() const { return x >= 0 && y >= 0; }
    constexpr bool Equals(const Coord& o) const { return x == o.x && y == o.y; }
    constexpr int32_t Chebyshev(const Coord& o) const {
        const int32_t dx = x > o.x ? x - o.x : o.x - x;
        const int32_t dy = y > o.y ? y - o.y : o.y - y;
        return dx > dy ? dx : dy;
    }
    int32_t HashCode() const {
        return static_cast<int32_t>(static_cast<uint32_t>(x) * 397u) ^ y;
    }
    std::string ToString() const;  // "(x,y)"
    std::string Label() const;     // "A1" for (0,0), "J10" for (9,9)

    friend constexpr Coord operator+(Coord a, Coord b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Coord operator-(Coord a, Coord b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr bool operator==(Coord a, Coord b) { return a.Equals(b); }
};

inline constexpr Coord Coord::Invalid{-1, -1};
inline constexpr std::array<Coord, 4> Coord::Dirs4{Coord{0, -1}, Coord{1, 0}, Coord{0, 1}, Coord{-1, 0}};

}  // namespace keelwright

template <>
struct std::hash<keelwright::Coord> {
    size_t operator()(const keelwright::Coord& c) const noexcept { return static_cast<size_t>(c.HashCode()); }
};
