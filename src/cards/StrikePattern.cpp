/*
 * Turns an area-strike card and a target into the ordered list of cells it hits. The shape comes
 * from the card's description, and a card with no description counts as having none. Both the cell
 * list and the cinematic test use that same lookup, so giving a card a shape switches on both.
 */
#include "cards/StrikePattern.h"

#include <algorithm>

#include "cards/CardDescriptions.h"

namespace keelwright {

namespace {

StrikeShape ShapeOf(CardId card) {
    const CardDescription* d = CardDescriptions::Find(card);
    return d ? d->strike : StrikeShape::None;
}

}  // namespace

std::vector<Coord> StrikePattern::Cells(CardId card, Coord target, int32_t boardSize) {
    const int32_t s = boardSize;
    const auto inside = [s](Coord c) { return c.x >= 0 && c.y >= 0 && c.x < s && c.y < s; };
    std::vector<Coord> cells;
    if (!inside(target)) return cells;
    const int32_t x = target.x;
    const int32_t y = target.y;
    switch (ShapeOf(card)) {
        case StrikeShape::Column:
            for (int32_t i = 0; i < s; ++i) cells.push_back({x, i});
            break;
        case StrikeShape::Row:
            for (int32_t i = 0; i < s; ++i) cells.push_back({i, y});
            break;
        case StrikeShape::Square: {
            // Slides the 2x2 block back onto the grid: on a size 10 board, target (9, 9) gives
            // corner (8, 8). On a size 1 board the corner is 0 and the filter below keeps one
            // cell.
            const int32_t l = std::max(0, std::min(x, s - 2));
            const int32_t t = std::max(0, std::min(y, s - 2));
            for (Coord c : {Coord{l, t}, Coord{l + 1, t}, Coord{l, t + 1}, Coord{l + 1, t + 1}})
                if (inside(c)) cells.push_back(c);
            break;
        }
        case StrikeShape::Cross:
            cells.push_back(target);
            for (Coord d : Coord::Dirs4)
                if (inside(target + d)) cells.push_back(target + d);
            break;
        case StrikeShape::Diagonals:
            cells.push_back(target);
            for (Coord d : Coord::Dirs4) {
                // Turns a straight step into a diagonal one: (1, 0) becomes (1, -1).
                const Coord diagonal = target + Coord{d.y + d.x, d.y - d.x};
                if (inside(diagonal)) cells.push_back(diagonal);
            }
            break;
        case StrikeShape::None:
            break;
    }
    return cells;
}

bool StrikePattern::IsCinematic(CardId card) { return ShapeOf(card) != StrikeShape::None; }

}  // namespace keelwright
