/*
 * Turns battle events into delayed steps for missiles, card effects, sounds and notices, and keeps
 * a chart from showing a result before its shot lands. QueueShotPresentation stores the earlier
 * marks of cells under fire, PresentTimeline times the shots and effects through After, and
 * RunScheduled, called repeatedly, carries the steps out. An impact releases the stored marks, and
 * ShownMark then answers from the snapshot. For this to work, marks must be queued while the
 * previous snapshot's grids are still remembered, and before the impacts run.
 */
#include "ui/battle/ShotTimeline.h"

#include <algorithm>
#include <optional>

#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "cards/CardRules.h"
#include "cards/StrikePattern.h"
#include "content/ArenaDef.h"
#include "content/ShipSkinDef.h"
#include "core/Clock.h"
#include "profile/SaveService.h"
#include "ui/battle/BattleHud.h"
#include "ui/battle/BattleKit.h"
#include "ui/battle/ChartView.h"

namespace keelwright {

using namespace battle;

Vec2 ShotTimeline::Center(bool own, Coord c) { return _stage.Chart(own).Center(c, _stage.BoardSize()); }

// Expects a cell on the board, since the flat index is not checked: with a size of 10, {10, 0}
// would give index 10 and be taken for {0, 1}.
bool ShotTimeline::Pending(bool own, Coord c) const {
    const int N = _stage.BoardSize();
    return _pendingMarks.count({own, c.y * N + c.x}) > 0;
}

// A delay of zero or less runs the action inside this call, before After returns, so the caller's
// state must already be fit for it. Otherwise the due time is fixed now, and the step waits for a
// RunScheduled call at or after that time.
void ShotTimeline::After(double delay, std::string what, std::function<void()> action) {
    if (delay <= 0) {
        action();
        return;
    }
    _scheduled.push_back({Clock::RealtimeSinceStartup() + delay, std::move(what), std::move(action)});
}

// A step added with a positive delay by a running step goes into the emptied list and waits for a
// later call. Clear, called from a step, likewise reaches only what is still in the list: the
// steps already taken out run to the end.
void ShotTimeline::RunScheduled() {
    const double now = Clock::RealtimeSinceStartup();
    // Steps may schedule more steps: take the due ones out first, in time order.
    std::vector<Scheduled> due;
    for (auto it = _scheduled.begin(); it != _scheduled.end();) {
        if (it->at <= now) {
            due.push_back(std::move(*it));
            it = _scheduled.erase(it);
        } else {
            ++it;
        }
    }
    // The sort is stable, so steps due at the same instant run in the order they were scheduled.
    std::stable_sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) { return a.at < b.at; });
    for (auto& s : due) s.action();
}

std::vector<std::pair<double, std::string>> ShotTimeline::Schedule() const {
    std::vector<std::pair<double, std::string>> out;
    const double now = Clock::RealtimeSinceStartup();
    // An overdue step that has not run yet shows a negative time.
    for (const auto& s : _scheduled) out.emplace_back(s.at - now, s.what);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// Looks in three places, in this order: the stored mark of a shot in flight, the snapshot, then
// the held hits. The stored mark must win, because the snapshot already contains the outcome of
// shots that are still on their way.
Mark ShotTimeline::ShownMark(bool own, Coord c) const {
    const MatchSnapshot& s = _stage.State();
    if (!s.InBounds(c)) return Mark::Unknown;
    const int i = c.y * s.size + c.x;
    if (auto it = _pendingMarks.find({own, i}); it != _pendingMarks.end()) return it->second;
    const Mark m = own ? s.HomeAt(c) : s.TargetAt(c);
    // Only a Sunk mark is softened to Hit; a held cell with another mark in the snapshot shows
    // that mark as it is.
    if (m == Mark::Sunk && _heldHits.count({own, i})) return Mark::Hit;
    return m;
}

// Call this for a snapshot only after QueueShotPresentation has handled its events. Earlier, the
// "previous" marks would already contain the results that are meant to stay hidden.
void ShotTimeline::RememberMarks(const MatchSnapshot& s) {
    _lastHomeMarks = s.home;
    _lastTargetMarks = s.target;
    _hasPrevious = true;
}

// The result grows evenly with the row and stays inside the 1.33 s overflight. On a board of 10,
// row 0 is struck at 1.55 * 1.33 / 12.1 = 0.17 s and row 9 at 10.55 * 1.33 / 12.1 = 1.16 s.
float ShotTimeline::AirstrikeArrival(int row, int boardSize) {
    return (float(row) + 1.55f) * 1.33f / (float(boardSize) + 2.1f);
}

// A hull runs from its origin towards larger x or larger y, and the end is exclusive: length 3
// from {2, 5}, horizontal, covers x 2 to 4.
bool ShotTimeline::OnHull(const VisibleShip& ship, int length, Coord cell) {
    if (ship.horizontal) return cell.y == ship.origin.y && cell.x >= ship.origin.x && cell.x < ship.origin.x + length;
    return cell.x == ship.origin.x && cell.y >= ship.origin.y && cell.y < ship.origin.y + length;
}

// Reads the current snapshot's events and stores, for the cells they change, the mark from the
// grids remembered before. RevealImpact later erases these entries as the shots land.
void ShotTimeline::QueueShotPresentation() {
    const MatchSnapshot& s = _stage.State();
    const int N = _stage.BoardSize();
    // Cell indices are built with N, so a snapshot of another width would map them to the wrong
    // cells.
    if (s.size != N) return;
    for (const VisibleEvent& e : s.events) {
        if (e.type != BattleEventType::ShotFired || !Valid(e.coord, N)) continue;
        const bool chartOwn = e.slot != _stage.LocalSlot();  // the defender's chart
        const std::vector<int32_t>& before = chartOwn ? _lastHomeMarks : _lastTargetMarks;
        // Falls back to Unknown when there is no earlier snapshot, when its grid has another size
        // (a new board, for instance) or when the stored number lies outside 0 to 5, so the cast
        // gets only values in that range.
        auto previous = [&](Coord c) {
            const size_t i = size_t(c.y * N + c.x);
            if (!_hasPrevious || before.size() != size_t(N * N)) return Mark::Unknown;
            const int32_t v = before[i];
            return v >= 0 && v <= 5 ? static_cast<Mark>(v) : Mark::Unknown;
        };
        // try_emplace keeps an entry that is already there. A second shot at a cell whose first
        // shot is still in flight must not replace the older mark.
        _pendingMarks.try_emplace({chartOwn, e.coord.y * N + e.coord.x}, previous(e.coord));
        if (e.kind != ShotKind::Sunk) continue;
        const auto& ships = chartOwn ? s.ships : s.revealed;
        for (const VisibleShip& v : ships) {
            const int n = _stage.ShipLength(v);
            if (n <= 0 || !OnHull(v, n, e.coord)) continue;
            // A sinking changes the marks of the whole hull in the snapshot, so its other cells
            // are held too. Without this, a ship hit at two cells earlier would turn Sunk there
            // while the last missile is still flying.
            for (int i = 0; i < n; ++i) {
                const Coord c = v.horizontal ? v.origin + Coord{i, 0} : v.origin + Coord{0, i};
                if (Valid(c, N)) _pendingMarks.try_emplace({chartOwn, c.y * N + c.x}, previous(c));
            }
            break;
        }
    }
}

// Releases what QueueShotPresentation stored for this cell and passes the strike on to the chart's
// vessel. It reads the snapshot current at the moment of landing, which may be newer than the one
// that carried the event.
void ShotTimeline::RevealImpact(const VisibleEvent& shot, bool defenderIsLocal) {
    const MatchSnapshot& s = _stage.State();
    const int N = _stage.BoardSize();
    if (!Valid(shot.coord, N)) return;
    const int index = shot.coord.y * N + shot.coord.x;
    _pendingMarks.erase({defenderIsLocal, index});
    const Mark now = defenderIsLocal ? s.HomeAt(shot.coord) : s.TargetAt(shot.coord);
    // The snapshot may already know of a sinking whose shot lands later. If one snapshot brings a
    // Hit on {3, 4} and then the Sunk shot on {4, 4}, the first landing finds {3, 4} marked Sunk
    // and holds it at Hit; the second landing clears the hold.
    if (shot.kind == ShotKind::Hit && now == Mark::Sunk) _heldHits[{defenderIsLocal, index}] = 1;
    const auto& ships = defenderIsLocal ? s.ships : s.revealed;
    for (const VisibleShip& v : ships) {
        const int n = _stage.ShipLength(v);
        if (n <= 0 || !OnHull(v, n, shot.coord)) continue;
        _stage.Chart(defenderIsLocal).StrikeVessel(v.id, shot.kind == ShotKind::Sunk);
        // The sinking shot frees the entire hull at once, both the stored marks and the held hits,
        // so all its cells change to the snapshot's marks in the same repaint.
        if (shot.kind == ShotKind::Sunk)
            for (int i = 0; i < n; ++i) {
                const Coord c = v.horizontal ? v.origin + Coord{i, 0} : v.origin + Coord{0, i};
                if (!Valid(c, N)) continue;
                _pendingMarks.erase({defenderIsLocal, c.y * N + c.x});
                _heldHits.erase({defenderIsLocal, c.y * N + c.x});
            }
        break;
    }
    // A ship still afloat in the latest snapshot has nothing to hold back.
    if (shot.kind != ShotKind::Hit) _heldHits.erase({defenderIsLocal, index});
}

// `own` tells who fired, so the shot lands on the other side's chart. Nothing happens once the
// battle is finished, even if the step was scheduled before that.
void ShotTimeline::Impact(const VisibleEvent& shot, bool own) {
    if (_stage.Finished()) return;
    const bool defenderLocal = !own;
    // Must come before Repaint, because it changes what ShownMark answers for the struck cells.
    RevealImpact(shot, defenderLocal);
    _stage.Repaint();
    if (!Valid(shot.coord, _stage.BoardSize())) return;
    const Vec2 p = _stage.World(defenderLocal, Center(defenderLocal, shot.coord));
    const ArenaTheme theme = _stage.Arena() ? _stage.Arena()->theme : ArenaTheme::Lagoon;
    // Explosions and debris take their style from the defender's skin, while LaunchShot uses the
    // shooter's; without a skin the style is Standard.
    const ShipSkinDef* defenderSkin = defenderLocal ? _stage.Skin(true) : _stage.Skin(false);
    const FxStyle style = defenderSkin ? defenderSkin->fx : FxStyle::Standard;
    // Water may be null, in which case the chart gets no ripple.
    if (ChartView& D = _stage.Chart(defenderLocal); D.Water)
        D.Water->Ripple(p, shot.kind == ShotKind::Sunk ? 1.45f : shot.kind == ShotKind::Hit ? 1.0f : 0.74f);
    switch (shot.kind) {
        case ShotKind::Miss:
            _stage.Effects().Splash(p, 0.7f,
                                    _stage.Arena() ? std::optional<Color>(_stage.Arena()->accent) : std::nullopt);
            Audio::Combat(Sfx::Splash, FxStyle::Standard, theme, 0.62f);
            break;
        case ShotKind::Blocked:
            _stage.Effects().Ring(p, Aqua, 0.35f, 2.05f, 0.5f);
            _stage.Effects().Sparkle(p, Aqua, 8);
            Audio::Play(Sfx::Shield, 0.65f);
            break;
        case ShotKind::Hit:
        case ShotKind::Sunk: {
            const bool sunk = shot.kind == ShotKind::Sunk;
            if (sunk)
                _stage.Effects().SinkDebris(p, style);
            else
                _stage.Effects().Explosion(p, style, 0.66f);
            Audio::Combat(sunk ? Sfx::Sunk : Sfx::ArmorHit, style, theme, 0.73f);
            if (SaveService::Data().screenShake) {
                _stage.Chart(defenderLocal).Shake(sunk ? 9.0f : 5.0f, sunk ? 0.3f : 0.18f);
                _stage.Hud().Punch(sunk ? 0.19f : 0.1f);
            }
            break;
        }
    }
    _stage.Notice(ShotNotice(own ? "You" : _stage.OpponentName(), shot.coord, shot.kind));
}

// Schedules two steps, the launch and the impact, with the impact falling exactly when the
// missile's flight of t seconds ends. The returned time is counted from now, like `delay`: a delay
// of 0.17 with a flight of 0.2 gives 0.37.
float ShotTimeline::LaunchShot(const VisibleEvent& shot, bool own, float delay) {
    const float t = shot.flag2 ? 0.34f : 0.2f;
    // `shot` refers to the caller's event list, which may be gone when the steps run, so both
    // lambdas hold their own copy.
    const VisibleEvent copy = shot;
    After(delay, "launch " + CellLabel(shot.coord), [this, copy, own, t] {
        if (_stage.Finished() || !Valid(copy.coord, _stage.BoardSize())) return;
        Vec2 from;
        if (own) {
            from = _stage.World(true, {_stage.Chart(true).Extent - 12, -0.57f * _stage.Chart(true).Extent});
            // The missile leaves from the first ship not sunk when the launch step runs, not when
            // it was scheduled. If there is none, the fixed point near the chart's right edge set
            // above remains.
            for (const VisibleShip& v : _stage.State().ships)
                if (!v.sunk) {
                    from = _stage.World(true, Center(true, v.origin));
                    break;
                }
        } else {
            from = _stage.World(false, {12, -0.57f * _stage.Chart(false).Extent});
        }
        const ShipSkinDef* shooter = own ? _stage.Skin(true) : _stage.Skin(false);
        Audio::Combat(Sfx::Launch, shooter ? shooter->fx : FxStyle::Standard,
                      _stage.Arena() ? _stage.Arena()->theme : ArenaTheme::Lagoon, 0.6f);
        const Vec2 to = _stage.World(!own, Center(!own, copy.coord));
        _stage.Effects().Missile(from, to, shooter ? shooter->glow : Color::White(), t);
    });
    After(delay + t, "impact " + CellLabel(shot.coord), [this, copy, own] { Impact(copy, own); });
    return delay + t;
}

// Starts the effects of a card aimed at `target` and returns the seconds they occupy. It only
// draws and plays sound: the impacts are scheduled by PresentTimeline from the ShotFired events.
// `target` must be on the board.
float ShotTimeline::StartStrike(CardId card, bool defenderIsLocal, Coord target) {
    const int N = _stage.BoardSize();
    const ChartView& B = _stage.Chart(defenderIsLocal);
    const float s = B.Step(N);
    const Color A = CardAccent(card);
    _stage.Banner(Upper(CardName(card)), A);
    if (card == CardId::Airstrike || card == CardId::Broadside) {
        const bool column = card == CardId::Airstrike;
        // The flight path begins one cell before the board and ends one cell beyond it, along the
        // target's column for an Airstrike and along its row for a Broadside.
        const Vec2 from = column ? Center(defenderIsLocal, {target.x, -1}) : Center(defenderIsLocal, {-1, target.y});
        const Vec2 to = column ? Center(defenderIsLocal, {target.x, N}) : Center(defenderIsLocal, {N, target.y});
        _stage.Effects().Overflight(_stage.World(defenderIsLocal, from), _stage.World(defenderIsLocal, to), s, 1.33f);
        Audio::Play(Sfx::StrikeFlyby, 0.68f);
        for (int i = 0; i < N; ++i) {
            const Coord c = column ? Coord{target.x, i} : Coord{i, target.y};
            // PresentTimeline uses the same AirstrikeArrival for the shots, so the strafe on a
            // cell and the impact there fall together. Changing the timing in one place only would
            // pull them apart.
            After(AirstrikeArrival(i, N), "strafe " + CellLabel(c), [this, defenderIsLocal, c, s] {
                _stage.Effects().Strafe(_stage.World(defenderIsLocal, Center(defenderIsLocal, c)), s);
            });
        }
        return 1.33f;
    }
    const std::vector<Coord> cells = StrikePattern::Cells(card, target, N);
    if (card == CardId::BurnOcean) {
        Audio::Play(Sfx::OceanIgnition, 0.64f);
        for (size_t k = 0; k < cells.size(); ++k) {
            const Vec2 p = _stage.World(defenderIsLocal, Center(defenderIsLocal, cells[k]));
            _stage.Effects().Ring(p, A, 0.35f * s, 0.99f * s, 0.42f);
            // Cells catch fire one after another, 0.06 s apart: the first at 0.24 s, the fourth at
            // 0.42 s.
            After(0.24 + 0.06 * double(k), "ignite " + CellLabel(cells[k]),
                  [this, p, s] { _stage.Effects().Ignite(p, s); });
        }
        return 0.73f;
    }
    Audio::Play(Sfx::Typhoon, 0.58f);
    for (Coord c : cells) {
        const Vec2 p = _stage.World(defenderIsLocal, Center(defenderIsLocal, c));
        _stage.Effects().Ring(p, A, 0.2f * s, 1.8f * s, 0.67f);
        After(0.34, "sparkle " + CellLabel(c), [this, p, A] { _stage.Effects().Sparkle(p, A, 8); });
    }
    return 0.74f;
}

// Walks the events once, in order, so the order of the list matters: a card must come before its
// shots, and a banner waits only for shots and strikes listed ahead of it. Notices and most sounds
// are issued at once, during the walk.
float ShotTimeline::PresentTimeline(const std::vector<VisibleEvent>& events) {
    // R is the latest end so far of an impact or strike, and S the start offset of the next shot.
    // Three plain shots with 0.2 s of flight start at 0, 0.085 and 0.17 and land at 0.2, 0.285 and
    // 0.37, which leaves R at 0.37.
    float R = 0, S = 0;
    std::optional<std::pair<CardId, PlayerSlot>> strike;
    const int N = _stage.BoardSize();
    const double now = Clock::RealtimeSinceStartup();
    auto notice = [this](const std::string& text) { _stage.Notice(text); };
    for (const VisibleEvent& e : events) {
        const bool own = e.slot == _stage.LocalSlot();
        switch (e.type) {
            case BattleEventType::TurnStarted: {
                const std::string text = own ? "YOUR TURN" : "OPPONENT'S TURN";
                const Color c = own ? Aqua : Coral;
                // R stays exactly 0 until a shot or strike raises it, so the comparison is exact.
                // With R at 0.37 the banner appears at 0.45, after the last impact.
                if (R == 0)
                    _stage.Banner(text, c);
                else
                    After(R + 0.08, "banner " + text, [this, text, c] { _stage.Banner(text, c); });
                break;
            }
            case BattleEventType::TurnSkipped:
                notice(own ? "Your turn was skipped by a mine." : "Opponent's turn skipped.");
                break;
            case BattleEventType::ShotFired: {
                float end;
                // A shot joins the strike when the same slot played the latest strike card and the
                // event has flag2 set but not flag. Other shots get an ordinary launch.
                const bool partOfStrike = strike && strike->second == e.slot && e.flag2 && !e.flag;
                if (partOfStrike) {
                    const CardId card = strike->first;
                    float b;
                    if (card == CardId::Airstrike)
                        b = AirstrikeArrival(e.coord.y, N);
                    else if (card == CardId::Broadside)
                        b = AirstrikeArrival(e.coord.x, N);
                    else if (card == CardId::BurnOcean)
                        b = S + 0.33f;
                    else if (card == CardId::Armageddon || card == CardId::PoseidonWrath) {
                        // These missiles leave further apart than plain shots, 1.55 * 0.085 = 0.13
                        // s. The third has S = 0.17, leaves at 0.26 and lands 0.43 s later, at
                        // 0.69. The flight time passed to Missile must stay equal to the 0.43
                        // added to b.
                        const float leave = 1.55f * S;
                        b = leave + 0.43f;
                        const VisibleEvent shot = e;
                        const Color col = card == CardId::Armageddon ? Coral : Aqua;
                        After(leave, "missile " + CellLabel(e.coord), [this, shot, own, col] {
                            if (!Valid(shot.coord, _stage.BoardSize())) return;
                            const Vec2 cell = Center(!own, shot.coord);
                            _stage.Effects().Missile(_stage.World(!own, cell + Vec2{55, 310}), _stage.World(!own, cell),
                                                     col, 0.43f);
                        });
                    } else {
                        b = S + 0.39f;
                    }
                    const VisibleEvent shot = e;
                    const bool arma = card == CardId::Armageddon;
                    After(b, "impact " + CellLabel(e.coord), [this, shot, own, arma] {
                        if (arma && Valid(shot.coord, _stage.BoardSize()))
                            _stage.Effects().Ignite(_stage.World(!own, Center(!own, shot.coord)),
                                                    _stage.Chart(!own).Step(_stage.BoardSize()));
                        Impact(shot, own);
                    });
                    end = b;
                } else {
                    // A flagged shot waits for everything timed so far and starts 0.08 s after R;
                    // the others follow the stagger S.
                    end = LaunchShot(e, own, e.flag ? R + 0.08f : S);
                }
                R = std::max(R, end);
                // Advances for strike shots and flagged shots as well, so a plain shot after them
                // keeps its distance.
                S += 0.085f;
                break;
            }
            // Leaves R and S alone: a jammed shot takes no time in the sequence.
            case BattleEventType::ShotJammed:
                if (e.flag) notice(JammerDrift(e.coord, e.coord2));
                Audio::Play(Sfx::Jam, 0.62f);
                break;
            case BattleEventType::CardPlayed: {
                // Comes first, so a card value without a rule gives no notice, sound or strike.
                if (!CardRules::Exists(e.card)) break;
                notice((own ? "" : "Enemy played ") + CardName(e.card));
                Audio::Play(Sfx::CardPlay, 0.65f);
                const bool validTarget = Valid(e.coord, N);
                // Armageddon and PoseidonWrath count as strikes even without a valid target. Their
                // shots are still timed as missiles, but StartStrike is skipped and only the
                // banner is shown.
                if ((StrikePattern::IsCinematic(e.card) && validTarget) || e.card == CardId::Armageddon ||
                    e.card == CardId::PoseidonWrath) {
                    strike = {e.card, e.slot};
                    if (validTarget)
                        R = std::max(R, StartStrike(e.card, !own, e.coord));
                    else
                        _stage.Banner(Upper(CardName(e.card)), CardAccent(e.card));
                }
                break;
            }
            case BattleEventType::ScanResult: {
                if (!Valid(e.coord, N)) break;
                const Vec2 p = _stage.World(false, Center(false, e.coord));
                _stage.Effects().Ring(p, Gold, 0.5f, 3.6f, 0.5f);
                if (ArenaWaterView* water = _stage.Chart(false).Water) water->Ripple(p, 0.68f);
                Audio::Play(Sfx::Ping, 0.69f);
                notice(ReconNotice(e.flag, e.value2));
                break;
            }
            // These act on the side of the slot that caused them, so they are drawn on that side's
            // own chart, unlike shots.
            case BattleEventType::ShieldApplied:
            case BattleEventType::ShipRepaired:
            case BattleEventType::ShipShifted: {
                if (!Valid(e.coord, N)) break;
                const Vec2 p = _stage.World(own, Center(own, e.coord));
                _stage.Effects().Sparkle(p, Aqua, 14);
                _stage.Effects().Ring(p, Aqua, 0.32f, e.type == BattleEventType::ShieldApplied ? 1.6f : 1.1f, 0.5f);
                Audio::Play(e.type == BattleEventType::ShieldApplied  ? Sfx::Shield
                            : e.type == BattleEventType::ShipRepaired ? Sfx::Repair
                                                                      : Sfx::Shift,
                            0.55f);
                break;
            }
            case BattleEventType::MinePlanted:
                if (!Valid(e.coord, N)) break;
                _stage.Effects().Ring(_stage.World(own, Center(own, e.coord)), Gold, 0.25f, 1.25f, 0.5f);
                Audio::Play(Sfx::MineArm, 0.45f);
                break;
            case BattleEventType::MineTriggered:
                notice(e.value == static_cast<int32_t>(MineKind::Counter)
                           ? "Mine triggered  /  counter-fire!"
                           : "Mine triggered  /  next attacker turn skipped.");
                Audio::Play(Sfx::MineBlast, 0.75f);
                break;
            case BattleEventType::JammerApplied:
            case BattleEventType::SmokeApplied: {
                const bool chartOwn = !own;  // the card player's opponent's chart
                const ChartView& B = _stage.Chart(chartOwn);
                const Vec2 mid{B.Extent / 2, -B.Extent / 2};
                const bool smoke = e.type == BattleEventType::SmokeApplied;
                _stage.Effects().Ring(_stage.World(chartOwn, mid), smoke ? Muted : Gold, 52, 0.92f * B.Extent, 0.62f);
                // Five puffs spread along the chart's middle line, from 0.3 of its extent left of
                // the centre to 0.3 right of it.
                if (smoke)
                    for (float k : {-0.3f, -0.15f, 0.0f, 0.15f, 0.3f})
                        _stage.Effects().Smoke(_stage.World(chartOwn, mid + Vec2{k * B.Extent, 0}), 2.1f);
                Audio::Play(smoke ? Sfx::Whoosh : Sfx::Jam, 0.54f);
                break;
            }
            case BattleEventType::Emote: _stage.Emote(e.value, own); break;
            case BattleEventType::Reinforcement:
                if (own && Valid(e.coord, N)) {
                    _stage.Effects().Ring(_stage.World(true, Center(true, e.coord)), Gold, 0.46f, 2.6f, 0.7f);
                    Audio::Play(Sfx::Launch, 0.65f);
                }
                notice(own ? "Your pirate ship has arrived." : "An enemy pirate ship has arrived.");
                break;
            default: break;
        }
    }
    // Keeps the later of the two ends, since a new batch may finish before an earlier one. With
    // `now` at 100 and R at 0.37 the end is 100.49; a batch without shots or strikes leaves it
    // unchanged.
    if (R > 0) _impactUntil = std::max(_impactUntil, now + double(R) + 0.12);
    return R;
}

}  // namespace keelwright
