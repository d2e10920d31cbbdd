#include "cards/StrikePattern.h"

#include <algorithm>

namespace keelwright {

std::vector<Coord> StrikePattern::Cells(CardId card, Coord target, int32_t boardSize) {
    const int32_t s = boardSize;
    const auto inside = [s](Coord c) { return c.x >= 0 && c.y >= 0 && c.x < s && c.y < s; };
    std::vector<Coord> cells;
    if (!inside(target)) return cells;
    const int32_t x = target.x;
    const int32_t y = target.y;
    switch (card) {
        case CardId::Airstrike:
            for (int32_t i = 0; i < s; ++i) cells.push_back({x, i});
            break;
        case CardId::Broadside:
            for (int32_t i = 0; i < s; ++i) cells.push_back({i, y});
            break;
        case CardId::BurnOcean: {
            const int32_t l = std::max(0, std::min(x, s - 2));
            const int32_t t = std::max(0, std::min(y, s - 2));
            for (Coord c : {Coord{l, t}, Coord{l + 1, t}, Coord{l, t + 1}, Coord{l + 1, t + 1}})
                if (inside(c)) cells.push_back(c);
            break;
        }
        case CardId::Typhoon:
            cells.push_back(target);
            for (Coord d : Coord::Dirs4)
                if (inside(target + d)) cells.push_back(target + d);
            break;
        case CardId::ChainLightning:
            cells.push_back(target);
            for (Coord d : Coord::Dirs4) {
                const Coord diagonal = target + Coord{d.y + d.x, d.y - d.x};
                if (inside(diagonal)) cells.push_back(diagonal);
            }
            break;
        default:
            break;
    }
    return cells;
}

bool StrikePattern::IsCinematic(CardId card) {
    switch (card) {
        case CardId::Airstrike:
        case CardId::BurnOcean:
        case CardId::Typhoon:
        case CardId::Broadside:
        case CardId::ChainLightning:
            return true;
        default:
            return false;
    }
}

}  // namespace keelwright
