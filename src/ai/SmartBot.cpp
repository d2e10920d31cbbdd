/*
 * Chooses a computer opponent's move from what its player can see. Decide first asks TryPlayCard,
 * which has CardCandidate score the affordable cards and keeps one if it clears the threshold;
 * otherwise ChooseShot picks a cell. Skipper and Admiral shots and the aimed attack cards lean on
 * BuildDensity, which weighs how the remaining enemy ships could still lie on the grid, while
 * Rookie shots go by simple chance. One generator serves all of it, so a draw that is added,
 * skipped or moved changes the later choices of a seeded battle.
 */
#include "ai/SmartBot.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "cards/CardDescriptions.h"
#include "cards/CardRules.h"
#include "cards/StrikePattern.h"
#include "core/GameConstants.h"
#include "gameplay/Board.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

namespace {

// The view's own board and scan list (both live objects of the engine).
const Board& OwnBoard(const PlayerView& view) { return *view.Own; }
const std::vector<ScanRecord>& ScansOf(const PlayerView& view) { return *view.Scans; }

Mark EnemyMark(const PlayerView& view, Coord c) { return view.Enemy.At(c); }

// A Blocked cell can be fired at again, yet EnemyHasHits and BuildDensity also take it as the sign
// of a ship.
bool IsOpen(Mark m) { return m == Mark::Unknown || m == Mark::Blocked; }

bool EnemyHasHits(const PlayerView& view) {
    for (Mark m : view.Enemy.Cells)
        if (m == Mark::Hit || m == Mark::Blocked) return true;
    return false;
}

// The pointers are borrowed from the board and hold only while its ships stay in place. Sunk ships
// are left out, so their hits do not count towards a repair or a heal.
std::vector<const Ship*> DamagedShips(const Board& own) {
    std::vector<const Ship*> damaged;
    for (const auto& ship : own.Ships())
        if (!ship->IsSunk() && ship->HasDamage()) damaged.push_back(ship.get());
    return damaged;
}

}  // namespace

// TryPlayCard may draw from the generator even when it returns false, so the shot's draws come
// after those of the card choice.
BattleAction SmartBot::Decide(const PlayerView& view) {
    BattleAction action;
    if (TryPlayCard(view, action)) return action;
    return BattleAction::Fire(view.Slot, ChooseShot(view));
}

Coord SmartBot::ChooseShot(const PlayerView& view) {
    const int32_t n = view.BoardSize;
    std::vector<Coord> fireable, blocked, hits;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const Mark m = EnemyMark(view, {x, y});
            if (IsOpen(m)) fireable.push_back({x, y});
            if (m == Mark::Blocked) blocked.push_back({x, y});
            if (m == Mark::Hit) hits.push_back({x, y});
        }
    if (fireable.empty()) return Coord::Invalid;
    // A Rookie, or a view without Blocked cells, is ruled out before Chance is called and so uses
    // up no draw here.
    if (!blocked.empty() && Difficulty != BotDifficulty::Rookie && _rng->Chance(0.85f)) return _rng->Pick(blocked);
    if (Difficulty == BotDifficulty::Rookie) return RookieShot(view, fireable, hits);

    const Density density = BuildDensity(view, Difficulty == BotDifficulty::Admiral);
    // The jitter scales with the density, so it mostly reorders cells of similar value. With a
    // draw of 0.5, a density of 10 becomes 11.1 for a Skipper and 10.2 for an Admiral.
    const float jitter = Difficulty == BotDifficulty::Skipper ? 0.22f : 0.04f;
    Coord best = fireable.front();
    // Starting at the lowest float lets the first cell win even when all densities are zero. On a
    // tie the earlier cell in row order stays.
    float bestScore = std::numeric_limits<float>::lowest();
    for (Coord c : fireable) {
        const float score = density.At(c) * (1.0f + jitter * _rng->Float());
        if (score > bestScore) bestScore = score, best = c;
    }
    return best;
}

// Tries an open neighbour of a hit first, then a cell of even x + y, then any open cell. The list
// of open cells must not be empty, because the last step picks from it unconditionally.
Coord SmartBot::RookieShot(const PlayerView& view, const std::vector<Coord>& fireable,
                           const std::vector<Coord>& hits) {
    (void)view;
    auto isFireable = [&](Coord c) { return std::find(fireable.begin(), fireable.end(), c) != fireable.end(); };
    if (!hits.empty() && _rng->Chance(0.65f)) {
        std::vector<Coord> around;
        // A cell beside two hits is entered twice, which gives it two entries in the pick below.
        for (Coord h : hits)
            for (Coord d : Coord::Dirs4)
                if (isFireable(h + d)) around.push_back(h + d);
        if (!around.empty()) return _rng->Pick(around);
    }
    std::vector<Coord> even;
    for (Coord c : fireable)
        if ((c.x + c.y) % 2 == 0) even.push_back(c);
    if (!even.empty() && _rng->Chance(0.5f)) return _rng->Pick(even);
    return _rng->Pick(fireable);
}

// Lays every remaining ship on each position in both directions and adds the placement's weight to
// its cells, so a cell gains from each way a ship could cover it. Scans act at two levels: a count
// of zero weakens whole placements through a cell, while a positive count raises single cells.
SmartBot::Density SmartBot::BuildDensity(const PlayerView& view, bool useScans) const {
    const int32_t n = view.BoardSize;
    const size_t cells = static_cast<size_t>(n > 0 ? n * n : 0);
    const bool knownHits = EnemyHasHits(view);
    std::vector<float> weight(cells, 1.0f);
    std::vector<uint8_t> empty(cells, 0);
    auto index = [n](int32_t x, int32_t y) { return static_cast<size_t>(y * n + x); };
    // Zeros in the expected number let callers go on looking up cells by coordinate when the marks
    // do not match the board size.
    if (view.Enemy.Cells.size() != cells) return Density{n, std::vector<float>(cells, 0.0f)};

    if (useScans) {
        for (const ScanRecord& scan : ScansOf(view)) {
            // A scanned window may reach over the edge, so it is clipped before its cells are
            // indexed.
            const int32_t x0 = std::max(0, scan.topLeft.x), y0 = std::max(0, scan.topLeft.y);
            const int32_t x1 = std::min(n, scan.topLeft.x + scan.size), y1 = std::min(n, scan.topLeft.y + scan.size);
            int32_t unknown = 0;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    if (EnemyMark(view, {x, y}) == Mark::Unknown) ++unknown;
            // The count is spread over the cells still unknown now, not over the whole window. A
            // count of 2 with 8 unknown cells gives a ratio of 0.25 and a factor of 1.75, or 1.375
            // when scrambled. Overlapping scans multiply their factors.
            const float ratio = unknown > 0 ? static_cast<float>(scan.count) / static_cast<float>(unknown) : 0.0f;
            const float factor = 1.0f + (scan.scrambled ? 1.5f : 3.0f) * ratio;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    if (EnemyMark(view, {x, y}) != Mark::Unknown) continue;
                    if (scan.count == 0)
                        empty[index(x, y)] = 1;
                    else if (unknown > 0)
                        weight[index(x, y)] *= factor;
                }
        }
    }

    int32_t smallest = std::numeric_limits<int32_t>::max();
    for (const ShipDef& def : view.EnemyRemaining) smallest = std::min(smallest, def.size);

    // One pass over the marks: what each cell means for a placement through it.
    enum : uint8_t { Open = 0, Struck = 1, Closed = 2 };
    // A cell scanned as empty stays possible, only unlikely. A placement through two such cells is
    // scaled by 0.03 * 0.03 = 0.0009, or by 0.04 when the enemy is smoked.
    const float emptyFactor = view.EnemySmoked ? 0.2f : 0.03f;
    std::vector<uint8_t> state(cells);
    std::vector<float> cut(cells, 1.0f);  // the factor an Unknown cell brings to a placement
    for (size_t i = 0; i < cells; ++i) {
        switch (view.Enemy.Cells[i]) {
            case Mark::Miss:
            case Mark::Sunk:
            case Mark::Rock: state[i] = Closed; break;
            case Mark::Hit:
            case Mark::Blocked: state[i] = Struck; break;
            case Mark::Unknown:
                state[i] = Open;
                if (empty[i]) cut[i] = emptyFactor;
                break;
        }
    }

    Density density{n, std::vector<float>(cells, 0.0f)};
    for (const ShipDef& def : view.EnemyRemaining) {
        const int32_t len = def.size;
        if (len <= 0 || len > n) continue;
        for (int dir = 0; dir < 2; ++dir) {
            const bool horizontal = dir == 0;
            const size_t step = horizontal ? 1 : static_cast<size_t>(n);
            // The last start that keeps the ship on the grid: with n 10 and length 4, a horizontal
            // ship starts at x 6 at most. The unchecked indexing below relies on these limits.
            const int32_t maxX = horizontal ? n - len : n - 1;
            const int32_t maxY = horizontal ? n - 1 : n - len;
            for (int32_t y = 0; y <= maxY; ++y)
                for (int32_t x = 0; x <= maxX; ++x) {
                    const size_t first = index(x, y);
                    int32_t h = 0;
                    float p = 1.0f;
                    bool possible = true;
                    for (int32_t i = 0; i < len; ++i) {
                        const size_t c = first + static_cast<size_t>(i) * step;
                        if (state[c] == Closed) {
                            possible = false;
                            break;
                        }
                        if (state[c] == Struck)
                            ++h;
                        else if (cut[c] != 1.0f)
                            p *= cut[c];
                    }
                    if (!possible) continue;
                    // Struck cells dominate: a placement through one counts 41 and through two
                    // counts 81, against 1 for one through none. This draws fire along a line of
                    // hits.
                    p *= 1.0f + 40.0f * static_cast<float>(h);
                    for (int32_t i = 0; i < len; ++i) {
                        const size_t c = first + static_cast<size_t>(i) * step;
                        // A Hit cell cannot be fired at again and gets no value. A Blocked cell
                        // can, so it keeps its share.
                        if (view.Enemy.Cells[c] != Mark::Hit) density.cells[c] += p * weight[c];
                    }
                }
        }
    }

    // While nothing has been struck, a checkerboard is enough to find a straight ship of two or
    // more cells, since it covers both colours. The other colour is only reduced to 0.55, so a
    // strong cell there can still win. With no ships remaining, smallest keeps its huge start
    // value, hence the separate test for an empty list.
    if (!knownHits && smallest >= 2 && !view.EnemyRemaining.empty()) {
        const int32_t parity = static_cast<int32_t>(view.Slot);
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                if ((x + y) % 2 != parity) density.cells[index(x, y)] *= 0.55f;
    }
    return density;
}

// Rates each square window that fits on the board by the density of its unknown cells and returns
// a play at the top left corner of the best, or nothing when no window qualifies.
std::optional<BattleAction> SmartBot::BestWindow(const PlayerView& view, CardId card, int32_t size,
                                                 const Density& density) {
    const int32_t n = view.BoardSize;
    if (size <= 0 || n - size < 0) return std::nullopt;
    std::optional<Coord> winner;
    float best = -1.0f;
    for (int32_t y = 0; y <= n - size; ++y)
        for (int32_t x = 0; x <= n - size; ++x) {
            int32_t unknown = 0;
            float sum = 0.0f;
            for (int32_t dy = 0; dy < size; ++dy)
                for (int32_t dx = 0; dx < size; ++dx) {
                    const Coord c{x + dx, y + dy};
                    if (EnemyMark(view, c) == Mark::Unknown) ++unknown, sum += density.At(c);
                }
            // At most one cell may be known already: a window of size 3 needs 8 unknown cells out
            // of 9.
            if (unknown < size * size - 1) continue;
            // Each earlier scan whose corner lies less than one window size away on both axes cuts
            // the sum to a fifth, so two of them leave 0.04. This steers new scans to fresh water.
            for (const ScanRecord& scan : ScansOf(view))
                if (std::abs(scan.topLeft.x - x) < size && std::abs(scan.topLeft.y - y) < size) sum *= 0.2f;
            sum *= 0.9f + 0.2f * _rng->Float();
            if (sum > best) best = sum, winner = Coord{x, y};
        }
    if (!winner) return std::nullopt;
    return BattleAction::Play(view.Slot, card, *winner, 0);
}

std::optional<BattleAction> SmartBot::BestStrike(const PlayerView& view, CardId card, const Density& density) const {
    const int32_t n = view.BoardSize;
    std::optional<Coord> winner;
    float best = 0.0f;
    auto consider = [&](Coord target) {
        float value = 0.0f;
        // The added 1 per open cell lets a strike win on coverage even where the density is zero.
        // Without any open cell the value stays 0 and no target is returned.
        for (Coord c : StrikePattern::Cells(card, target, n))
            if (IsOpen(EnemyMark(view, c))) value += density.At(c) + 1.0f;
        if (value > best) best = value, winner = target;
    };
    const CardDescription* d = CardDescriptions::Find(card);
    const StrikeShape shape = d ? d->strike : StrikeShape::None;
    // Column and row strikes are tried once per column or row, with the other coordinate left at
    // 0. Other shapes are tried at every cell.
    if (shape == StrikeShape::Column) {
        for (int32_t x = 0; x < n; ++x) consider({x, 0});
    } else if (shape == StrikeShape::Row) {
        for (int32_t y = 0; y < n; ++y) consider({0, y});
    } else {
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x) consider({x, y});
    }
    if (!winner) return std::nullopt;
    return BattleAction::Play(view.Slot, card, *winner, 0);
}

bool SmartBot::TryPlayCard(const PlayerView& view, BattleAction& action) {
    if (view.Mode != GameMode::Extreme) return false;
    if (view.CardsPlayedThisTurn >= GameConstants::MaxCardsPerTurn) return false;
    if (Difficulty == BotDifficulty::Rookie && !_rng->Chance(0.4f)) return false;

    // Filled by the first card that needs it and then shared by the rest of the hand, since
    // building it is the costly part.
    std::optional<Density> density;
    std::optional<Candidate> best;
    float bestValue = -1.0f;
    for (CardId card : view.Hand) {
        if (!CardRules::Exists(card)) continue;
        if (view.Energy - CardRules::Get(card).cost < 0) continue;
        // Only an Admiral goes on to a further card in the same turn.
        if (view.CardsPlayedThisTurn >= 1 && Difficulty != BotDifficulty::Admiral) continue;
        std::optional<Candidate> candidate = CardCandidate(view, card, density);
        // The card's plain score must beat the current best with its jitter included. If 50 was
        // stored as 52 after a draw, a later card of 51 loses and draws nothing here.
        if (!candidate || !(candidate->score > bestValue)) continue;
        best = candidate;
        bestValue = candidate->score + 3.0f * _rng->Float();
    }
    const float threshold = Difficulty == BotDifficulty::Rookie    ? RookieThreshold
                            : Difficulty == BotDifficulty::Skipper ? SkipperThreshold
                                                                   : AdmiralThreshold;
    if (!best || bestValue < threshold) return false;
    action = best->action;
    return true;
}

// Turns one card into a concrete play with a score, or returns nothing when it has no useful
// target now. The score is one of the card's own weights, and what first, second and third stand
// for differs from case to case. The energy left after paying often decides between them.
std::optional<SmartBot::Candidate> SmartBot::CardCandidate(const PlayerView& view, CardId card,
                                                           std::optional<Density>& density) {
    const CardDescription* description = CardDescriptions::Find(card);
    if (!description) return std::nullopt;
    const CardRule& rule = description->rule;
    const BotWeights& w = description->bot;
    const int32_t n = view.BoardSize;
    const int32_t left = view.Energy - rule.cost;
    const bool enemyHits = EnemyHasHits(view);
    const Board& own = OwnBoard(view);
    const std::vector<const Ship*> damaged = DamagedShips(own);
    const PlayerSlot slot = view.Slot;
    auto densityFor = [&](bool useScans) -> const Density& {
        if (!density) density = BuildDensity(view, useScans);
        return *density;
    };
    auto untargeted = [&](float score) {
        return Candidate{BattleAction::Play(slot, card, Coord::Invalid, 0), score};
    };
    // The first score when the fleet is damaged, the second with two or more shots left, else the third.
    auto byDamage = [&] { return !damaged.empty() ? w.first : left >= 2 ? w.second : w.third; };

    switch (w.play) {
        case BotPlay::Scan: {
            // A Rookie aims a scan at random without looking at the density. Separate statements
            // fix that x is drawn before y.
            if (Difficulty == BotDifficulty::Rookie) {
                const int32_t x = _rng->Next(n);
                const int32_t y = _rng->Next(n);
                return Candidate{BattleAction::Play(slot, card, {x, y}, 0), w.third};
            }
            auto window = BestWindow(view, card, rule.magnitude, densityFor(true));
            if (!window) return std::nullopt;
            return Candidate{*window, enemyHits ? w.first : w.second};
        }
        case BotPlay::Barrage:
            return untargeted(view.Energy >= view.MaxEnergy ? w.first : left >= 2 ? w.second : w.third);
        case BotPlay::Torpedo: {
            const Density& d = densityFor(Difficulty == BotDifficulty::Admiral);
            Coord target{0, 0};
            // Starting below zero makes the first cell a valid target even if all sums are 0.
            float bestSum = -1.0f;
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x) {
                    float sum = 0.0f;
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const Coord c{x + dx, y};
                        // The density lookup does not check its range: x of -1 would read the end
                        // of the row above. An edge cell therefore sums only two cells.
                        if (c.x >= 0 && c.x < n && IsOpen(EnemyMark(view, c))) sum += d.At(c);
                    }
                    if (sum > bestSum) bestSum = sum, target = {x, y};
                }
            return Candidate{BattleAction::Play(slot, card, target, 0), left >= 2 ? w.first : w.second};
        }
        // Considers only undamaged ships with a miss on or next to them, where the enemy has been
        // searching. Each legal direction is its own entry, so a ship with more room to move has
        // more entries in the pick.
        case BotPlay::Shift: {
            std::vector<BattleAction> moves;
            for (const auto& ship : own.Ships()) {
                if (ship->HasDamage()) continue;
                bool missedNear = false;
                for (Coord c : ship->Cells())
                    for (int32_t dy = -1; dy <= 1 && !missedNear; ++dy)
                        for (int32_t dx = -1; dx <= 1 && !missedNear; ++dx)
                            missedNear = own.MarkAt(c + Coord{dx, dy}) == Mark::Miss;
                if (!missedNear) continue;
                for (int32_t dir = 0; dir < 4; ++dir)
                    if (own.CanShift(ship.get(), dir)) moves.push_back(BattleAction::Play(slot, card, ship->Origin, dir));
            }
            if (moves.empty()) return std::nullopt;
            return Candidate{_rng->Pick(moves), w.first};
        }
        case BotPlay::Jam:
            if (view.EnemyJammed) return std::nullopt;
            return untargeted(byDamage());
        case BotPlay::Smoke:
            if (view.EnemySmoked) return std::nullopt;
            return untargeted(byDamage());
        case BotPlay::Shield: {
            std::vector<Coord> cells;
            auto collect = [&](const Ship& ship) {
                for (Coord c : ship.Cells())
                    if (own.CanShield(c)) cells.push_back(c);
            };
            // Damaged ships come first, because the enemy already knows where they are. With none
            // damaged, ships of four or more cells are covered instead.
            if (!damaged.empty()) {
                for (const Ship* ship : damaged) collect(*ship);
            } else {
                for (const auto& ship : own.Ships())
                    if (ship->Size() >= 4) collect(*ship);
            }
            if (cells.empty()) return std::nullopt;
            const Coord target = _rng->Pick(cells);
            return Candidate{BattleAction::Play(slot, card, target, 0), byDamage()};
        }
        case BotPlay::Repair: {
            if (damaged.empty()) return std::nullopt;
            const Ship* worst = damaged.front();
            auto ratio = [](const Ship* s) { return static_cast<float>(s->HitCount()) / static_cast<float>(s->Size()); };
            // The worst ship is the one with the largest share of hits: 2 of 3 beats 2 of 4. On a
            // tie the earlier ship stays.
            for (const Ship* ship : damaged)
                if (ratio(ship) > ratio(worst)) worst = ship;
            if (worst->HitCount() < w.need) return std::nullopt;
            Coord target = Coord::Invalid;
            for (int32_t i = 0; i < worst->Size(); ++i)
                if (worst->Hit[static_cast<size_t>(i)]) {
                    target = worst->CellAt(i);
                    break;
                }
            // Fewer than two intact cells makes the repair urgent: a ship of 4 with 3 hits takes
            // the first weight, with 2 hits the second.
            return Candidate{BattleAction::Play(slot, card, target, 0),
                             worst->Size() - worst->HitCount() < 2 ? w.first : w.second};
        }
        case BotPlay::Mine: {
            std::vector<Coord> cells;
            for (const auto& ship : own.Ships())
                for (Coord c : ship->Cells())
                    for (Coord d : Coord::Dirs4)
                        if (own.CanPlantMine(c + d)) cells.push_back(c + d);
            if (cells.empty()) return std::nullopt;
            const Coord target = _rng->Pick(cells);
            return Candidate{BattleAction::Play(slot, card, target, 0), left < 2 ? w.second : w.first};
        }
        case BotPlay::Strike: {
            auto strike = BestStrike(view, card, densityFor(Difficulty == BotDifficulty::Admiral));
            if (!strike) return std::nullopt;
            return Candidate{*strike, enemyHits ? w.first : w.second};
        }
        case BotPlay::Doom:
            return untargeted(w.first);
        case BotPlay::Heal: {
            int32_t hits = 0;
            // Adds up hits over all damaged ships still afloat, so several lightly hit ships can
            // reach the needed number together.
            for (const Ship* ship : damaged) hits += ship->HitCount();
            if (hits < w.need) return std::nullopt;
            return untargeted(w.first);
        }
        case BotPlay::Reinforce:
            if (view.PirateDeployed || own.ReinforcementSites(FleetRules::Pirate).empty()) return std::nullopt;
            return untargeted(w.first);
        case BotPlay::Armor:
            // Takes the first cell that can be shielded, in fleet order, without a draw.
            for (const Ship* ship : damaged)
                for (Coord c : ship->Cells())
                    if (own.CanShield(c)) return Candidate{BattleAction::Play(slot, card, c, 0), w.first};
            return std::nullopt;
    }
    return std::nullopt;
}

// The temporary bot borrows the caller's generator, so this shot advances the same sequence of
// draws. Its Rookie strength also keeps the density from being built.
Coord AutoShot::Pick(const PlayerView& view, Rng& rng) {
    SmartBot bot(BotDifficulty::Rookie, rng);
    return bot.ChooseShot(view);
}

}  // namespace keelwright
