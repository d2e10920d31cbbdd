#include "gameplay/WireJson.h"

#include <set>

#include "cards/CardRules.h"
#include "core/CompactJsonScanner.h"
#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "core/JsonParse.h"
#include "core/JsonReader.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

namespace {

bool CellOnBoard(Coord c, int32_t size) { return c.x >= 0 && c.y >= 0 && c.x < size && c.y < size; }
bool CellOrInvalid(Coord c, int32_t size) { return c == Coord::Invalid || CellOnBoard(c, size); }

// Records the server writes need every key. What clients send (actions, ship placements) reads
// with the plain strict rules: a defaulted field may be left out and keeps the record's default.
// A null, a wrong kind or a value out of range is refused whichever the record.
constexpr JsonReader::Options EveryKey{.requireAll = true};

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Whether the record was read; otherwise the reader's fault is the reason.
bool Accepted(const JsonReader& r, std::string& reason) {
    if (!r.Ok()) reason = r.Error();
    return r.Ok();
}

// A cell inside a board of `size`, or Coord::Invalid when allowed.
void ReadCell(JsonReader& r, std::string_view key, Coord& out, int32_t size, bool allowInvalid) {
    const Json* v = r.Value(key);
    if (!v) return;
    std::string inner;
    Coord c;
    if (!WireJson::Read(*v, c, inner)) {
        r.Fail(Quoted(key) + " " + inner);
        return;
    }
    const bool invalid = c == Coord::Invalid;
    if (invalid ? !allowInvalid : !CellOnBoard(c, size)) {
        r.Fail(Quoted(key) + " is off the board");
        return;
    }
    out = c;
}

// A list of records each read with WireJson::Read.
template <class T>
void ReadList(JsonReader& r, std::string_view key, std::vector<T>& out, size_t maxLength) {
    r.Records(key, out, [](const Json& j, T& item, std::string& why) { return WireJson::Read(j, item, why); },
              maxLength);
}

// A grid of size * size integers within [lo, hi].
void ReadGrid(JsonReader& r, std::string_view key, std::vector<int32_t>& out, int32_t size, int32_t lo, int32_t hi) {
    const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
    const Json* grid = r.List(key, cells);
    if (!grid) return;
    if (grid->size() != cells) {
        r.Fail(Quoted(key) + " has " + std::to_string(grid->size()) + " cells, expected " + std::to_string(cells));
        return;
    }
    r.IntValues(*grid, key, out, lo, hi);
}

// The snapshot's lists checked against its own board.
bool ShipsFit(JsonReader& r, const std::vector<VisibleShip>& ships, int32_t size, const char* what) {
    std::set<int32_t> ids;
    for (const VisibleShip& s : ships) {
        const ShipDef* def = FleetRules::Find(s.defId);
        const Coord end = s.horizontal ? s.origin + Coord{def ? def->size - 1 : 0, 0}
                                       : s.origin + Coord{0, def ? def->size - 1 : 0};
        if (!def || !CellOnBoard(s.origin, size) || !CellOnBoard(end, size) || s.hits > def->size ||
            !ids.insert(s.id).second)
            return r.Fail(Quoted(what) + " holds a ship that does not fit its board");
    }
    return true;
}

}  // namespace

// ---- writing

// Objects are built key by key: much cheaper than initializer lists, and snapshots are written
// after every action.
void to_json(Json& j, const Coord& c) {
    j = Json::object();
    j["x"] = c.x;
    j["y"] = c.y;
}

void to_json(Json& j, const ScanRecord& s) {
    j = Json::object();
    j["topLeft"] = s.topLeft;
    j["size"] = s.size;
    j["count"] = s.count;
    j["scrambled"] = s.scrambled;
}

void to_json(Json& j, const BattleAction& a) {
    j = Json::object();
    j["type"] = static_cast<int32_t>(a.type);
    j["slot"] = static_cast<int32_t>(a.slot);
    j["target"] = a.target;
    j["card"] = static_cast<int32_t>(a.card);
    j["arg"] = a.arg;
}

void to_json(Json& j, const VisibleShip& s) {
    j = Json::object();
    j["id"] = s.id;
    j["defId"] = s.defId;
    j["origin"] = s.origin;
    j["horizontal"] = s.horizontal;
    j["sunk"] = s.sunk;
    j["hits"] = s.hits;
}

void to_json(Json& j, const VisibleEvent& e) {
    j = Json::object();
    j["type"] = static_cast<int32_t>(e.type);
    j["slot"] = static_cast<int32_t>(e.slot);
    j["coord"] = e.coord;
    j["coord2"] = e.coord2;
    j["kind"] = static_cast<int32_t>(e.kind);
    j["card"] = static_cast<int32_t>(e.card);
    j["value"] = e.value;
    j["value2"] = e.value2;
    j["flag"] = e.flag;
    j["flag2"] = e.flag2;
    j["mineTriggered"] = e.mineTriggered;
}

void to_json(Json& j, const MatchSnapshot& s) {
    Json hand = Json::array();
    for (CardId c : s.hand) hand.push_back(static_cast<int32_t>(c));
    j = Json::object();
    j["phase"] = static_cast<int32_t>(s.phase);
    j["current"] = static_cast<int32_t>(s.current);
    j["winner"] = s.winner;
    j["forfeit"] = s.forfeit;
    j["fleetReady"] = s.fleetReady;
    j["otherReady"] = s.otherReady;
    j["jammed"] = s.jammed;
    j["smoke"] = s.smoke;
    j["smokeCorner"] = s.smokeCorner;
    j["turn"] = s.turn;
    j["size"] = s.size;
    j["energy"] = s.energy;
    j["cardsPlayed"] = s.cardsPlayed;
    j["ownAlive"] = s.ownAlive;
    j["enemyAlive"] = s.enemyAlive;
    j["shots"] = s.shots;
    j["hits"] = s.hits;
    j["lost"] = s.lost;
    j["sunk"] = s.sunk;
    j["rating"] = s.rating;
    j["ratingDelta"] = s.ratingDelta;
    j["seconds"] = s.seconds;
    j["missedTurns"] = s.missedTurns;
    j["home"] = s.home;
    j["target"] = s.target;
    j["defenses"] = s.defenses;
    j["ships"] = s.ships;
    j["revealed"] = s.revealed;
    j["hand"] = std::move(hand);
    j["scans"] = s.scans;
    j["events"] = s.events;
}

Json WireJson::WriteDeck(const std::vector<CardId>& deck) {
    Json j = Json::array();
    for (CardId c : deck) j.push_back(EnumText(c));
    return j;
}

namespace {

void Write(JsonWriter& w, Coord c) {
    w.BeginObject();
    w.Key<"x">();
    w.Int(c.x);
    w.Key<"y">();
    w.Int(c.y);
    w.EndObject();
}

void Write(JsonWriter& w, const ScanRecord& s) {
    w.BeginObject();
    w.Key<"topLeft">();
    Write(w, s.topLeft);
    w.Key<"size">();
    w.Int(s.size);
    w.Key<"count">();
    w.Int(s.count);
    w.Key<"scrambled">();
    w.Bool(s.scrambled);
    w.EndObject();
}

void Write(JsonWriter& w, const VisibleShip& s) {
    w.BeginObject();
    w.Key<"id">();
    w.Int(s.id);
    w.Key<"defId">();
    w.String(s.defId);
    w.Key<"origin">();
    Write(w, s.origin);
    w.Key<"horizontal">();
    w.Bool(s.horizontal);
    w.Key<"sunk">();
    w.Bool(s.sunk);
    w.Key<"hits">();
    w.Int(s.hits);
    w.EndObject();
}

void Write(JsonWriter& w, const VisibleEvent& e) {
    w.BeginObject();
    w.Key<"type">();
    w.Int(static_cast<int32_t>(e.type));
    w.Key<"slot">();
    w.Int(static_cast<int32_t>(e.slot));
    w.Key<"coord">();
    Write(w, e.coord);
    w.Key<"coord2">();
    Write(w, e.coord2);
    w.Key<"kind">();
    w.Int(static_cast<int32_t>(e.kind));
    w.Key<"card">();
    w.Int(static_cast<int32_t>(e.card));
    w.Key<"value">();
    w.Int(e.value);
    w.Key<"value2">();
    w.Int(e.value2);
    w.Key<"flag">();
    w.Bool(e.flag);
    w.Key<"flag2">();
    w.Bool(e.flag2);
    w.Key<"mineTriggered">();
    w.Bool(e.mineTriggered);
    w.EndObject();
}

template <class T>
void WriteList(JsonWriter& w, const std::vector<T>& items) {
    w.BeginArray();
    for (const T& item : items) Write(w, item);
    w.EndArray();
}

}  // namespace

void WireJson::Write(JsonWriter& w, const MatchSnapshot& s) {
    w.BeginObject();
    w.Key<"phase">();
    w.Int(static_cast<int32_t>(s.phase));
    w.Key<"current">();
    w.Int(static_cast<int32_t>(s.current));
    w.Key<"winner">();
    w.Int(s.winner);
    w.Key<"forfeit">();
    w.Bool(s.forfeit);
    w.Key<"fleetReady">();
    w.Bool(s.fleetReady);
    w.Key<"otherReady">();
    w.Bool(s.otherReady);
    w.Key<"jammed">();
    w.Bool(s.jammed);
    w.Key<"smoke">();
    w.Bool(s.smoke);
    w.Key<"smokeCorner">();
    keelwright::Write(w, s.smokeCorner);
    w.Key<"turn">();
    w.Int(s.turn);
    w.Key<"size">();
    w.Int(s.size);
    w.Key<"energy">();
    w.Int(s.energy);
    w.Key<"cardsPlayed">();
    w.Int(s.cardsPlayed);
    w.Key<"ownAlive">();
    w.Int(s.ownAlive);
    w.Key<"enemyAlive">();
    w.Int(s.enemyAlive);
    w.Key<"shots">();
    w.Int(s.shots);
    w.Key<"hits">();
    w.Int(s.hits);
    w.Key<"lost">();
    w.Int(s.lost);
    w.Key<"sunk">();
    w.Int(s.sunk);
    w.Key<"rating">();
    w.Int(s.rating);
    w.Key<"ratingDelta">();
    w.Int(s.ratingDelta);
    w.Key<"seconds">();
    w.Double(static_cast<double>(s.seconds));  // a document holds every number as a double
    w.Key<"missedTurns">();
    w.Int(s.missedTurns);
    w.Key<"home">();
    w.Ints(s.home);
    w.Key<"target">();
    w.Ints(s.target);
    w.Key<"defenses">();
    w.Ints(s.defenses);
    w.Key<"ships">();
    WriteList(w, s.ships);
    w.Key<"revealed">();
    WriteList(w, s.revealed);
    w.Key<"hand">();
    w.BeginArray();
    for (CardId c : s.hand) w.Int(static_cast<int32_t>(c));
    w.EndArray();
    w.Key<"scans">();
    WriteList(w, s.scans);
    w.Key<"events">();
    WriteList(w, s.events);
    w.EndObject();
}

std::string WireJson::Text(const MatchSnapshot& snapshot) {
    std::string out;
    out.reserve(4096);
    {
        JsonWriter w(out);
        Write(w, snapshot);
    }
    return out;
}

// ---- reading

bool WireJson::Read(const Json& j, Coord& out, std::string& reason) {
    JsonReader r(j, EveryKey, "coord");
    Coord c;
    r.Int("x", c.x, -1, MaxBoardSize - 1).Int("y", c.y, -1, MaxBoardSize - 1);
    if (r.Ok() && (c.x < 0 || c.y < 0) && c != Coord::Invalid) r.Fail("is neither a cell nor invalid");
    if (!Accepted(r, reason)) return false;
    out = c;
    return true;
}

bool WireJson::Read(const Json& j, ScanRecord& out, std::string& reason) {
    JsonReader r(j, EveryKey, "scan");
    ScanRecord s;
    ReadCell(r, "topLeft", s.topLeft, MaxBoardSize, false);
    r.Int("size", s.size, 1, MaxBoardSize)
        .Int("count", s.count, 0, MaxBoardSize * MaxBoardSize + 1)
        .Bool("scrambled", s.scrambled);
    if (!Accepted(r, reason)) return false;
    out = s;
    return true;
}

bool WireJson::Read(const Json& j, BattleAction& out, std::string& reason) {
    JsonReader r(j, JsonReader::Mode::Strict, "action");
    BattleAction a;
    r.Enum("type", a.type).Enum("slot", a.slot);
    ReadCell(r, "target", a.target, MaxBoardSize, true);
    r.Enum("card", a.card).Int("arg", a.arg);
    if (!Accepted(r, reason)) return false;
    out = a;
    return true;
}

bool WireJson::Read(const Json& j, ShipPlacement& out, std::string& reason) {
    JsonReader r(j, JsonReader::Mode::Strict, "placement");
    ShipPlacement p;
    r.Str("defId", p.defId, 32)
        .Int("x", p.x, 0, MaxBoardSize - 1)
        .Int("y", p.y, 0, MaxBoardSize - 1)
        .Bool("horizontal", p.horizontal);
    if (r.Ok() && !FleetRules::Find(p.defId)) r.Fail("unknown ship \"" + p.defId + "\"");
    if (!Accepted(r, reason)) return false;
    out = p;
    return true;
}

bool WireJson::Read(const Json& j, FleetLayout& out, std::string& reason) {
    JsonReader r(j, EveryKey, "fleet");
    FleetLayout layout;
    ReadList(r, "ships", layout.ships, MaxFleetShips);
    if (!Accepted(r, reason)) return false;
    out = std::move(layout);
    return true;
}

bool WireJson::Read(const Json& j, VisibleShip& out, std::string& reason) {
    JsonReader r(j, EveryKey, "ship");
    VisibleShip s;
    r.Int("id", s.id, 0, static_cast<int32_t>(WireJson::MaxFleetShips) - 1).Str("defId", s.defId, 32);
    ReadCell(r, "origin", s.origin, MaxBoardSize, false);
    r.Bool("horizontal", s.horizontal).Bool("sunk", s.sunk).Int("hits", s.hits, 0, MaxBoardSize);
    if (r.Ok() && !FleetRules::Find(s.defId)) r.Fail("unknown ship \"" + s.defId + "\"");
    if (!Accepted(r, reason)) return false;
    out = std::move(s);
    return true;
}

bool WireJson::Read(const Json& j, VisibleEvent& out, std::string& reason) {
    JsonReader r(j, EveryKey, "event");
    VisibleEvent e;
    r.Enum("type", e.type).Enum("slot", e.slot);
    ReadCell(r, "coord", e.coord, MaxBoardSize, true);
    ReadCell(r, "coord2", e.coord2, MaxBoardSize, true);
    r.Enum("kind", e.kind)
        .Enum("card", e.card)
        .Int("value", e.value)
        .Int("value2", e.value2)
        .Bool("flag", e.flag)
        .Bool("flag2", e.flag2)
        .Bool("mineTriggered", e.mineTriggered);
    if (!Accepted(r, reason)) return false;
    out = e;
    return true;
}

bool WireJson::Read(const Json& j, MatchSnapshot& out, std::string& reason) {
    JsonReader r(j, EveryKey, "snapshot");
    MatchSnapshot s;
    constexpr int32_t maxShips = static_cast<int32_t>(MaxFleetShips);
    constexpr int32_t maxCount = 1 << 20;
    r.Enum("phase", s.phase)
        .Enum("current", s.current)
        .Int("winner", s.winner, -1, 1)
        .Bool("forfeit", s.forfeit)
        .Bool("fleetReady", s.fleetReady)
        .Bool("otherReady", s.otherReady)
        .Bool("jammed", s.jammed)
        .Bool("smoke", s.smoke)
        .Int("size", s.size, 1, MaxBoardSize);
    // Everything after the board's size is checked against it.
    ReadCell(r, "smokeCorner", s.smokeCorner, s.size, true);
    r.Int("turn", s.turn, 0, maxCount)
        .Int("energy", s.energy, 0, GameConstants::ExpandedMaxEnergy)
        .Int("cardsPlayed", s.cardsPlayed, 0, GameConstants::MaxCardsPerTurn)
        .Int("ownAlive", s.ownAlive, 0, maxShips)
        .Int("enemyAlive", s.enemyAlive, 0, maxShips)
        .Int("shots", s.shots, 0, maxCount)
        .Int("hits", s.hits, 0, maxCount)
        .Int("lost", s.lost, 0, maxShips)
        .Int("sunk", s.sunk, 0, maxShips)
        .Int("rating", s.rating, -1, maxCount)
        .Int("ratingDelta", s.ratingDelta, -maxCount, maxCount)
        .Float("seconds", s.seconds, 0.0, 86400.0);
    // A peer from before the count existed leaves it out.
    if (r.Has("missedTurns")) r.Int("missedTurns", s.missedTurns, 0, GameConstants::MaxConsecutiveTimeouts);
    ReadGrid(r, "home", s.home, s.size, 0, static_cast<int32_t>(Mark::Rock));
    ReadGrid(r, "target", s.target, s.size, 0, static_cast<int32_t>(Mark::Rock));
    ReadGrid(r, "defenses", s.defenses, s.size, 0, MatchSnapshot::DefenseShield | MatchSnapshot::DefenseMine);
    ReadList(r, "ships", s.ships, MaxFleetShips);
    ReadList(r, "revealed", s.revealed, MaxFleetShips);
    std::vector<int32_t> hand;
    r.IntList("hand", hand, 0, CardRules::CardCount - 1, CardRules::CardCount);
    for (int32_t card : hand) s.hand.push_back(static_cast<CardId>(card));
    ReadList(r, "scans", s.scans, MaxListLength);
    ReadList(r, "events", s.events, MaxListLength);
    if (!Accepted(r, reason)) return false;

    // Everything must fit the snapshot's own board.
    if (s.winner >= 0 && s.phase != MatchPhase::Over) r.Fail("a winner before the match is over");
    if (r.Ok()) ShipsFit(r, s.ships, s.size, "ships") && ShipsFit(r, s.revealed, s.size, "revealed");
    for (const ScanRecord& scan : s.scans)
        if (r.Ok() && (!CellOnBoard(scan.topLeft, s.size) || scan.topLeft.x + scan.size > s.size ||
                       scan.topLeft.y + scan.size > s.size || scan.count > scan.size * scan.size + 1))
            r.Fail("a scan off the board");
    for (const VisibleEvent& e : s.events) {
        if (!r.Ok()) break;
        if (!CellOrInvalid(e.coord, s.size) || !CellOrInvalid(e.coord2, s.size)) r.Fail("an event off the board");
        // Values the screen uses as indexes.
        const bool mine = e.type == BattleEventType::MinePlanted || e.type == BattleEventType::MineTriggered;
        if ((e.type == BattleEventType::Emote && (e.value < 0 || e.value >= 8)) ||
            (mine && !EnumIsDefined<MineKind>(e.value)))
            r.Fail("an event value out of range");
    }
    if (!Accepted(r, reason)) return false;
    out = std::move(s);
    return true;
}

bool WireJson::ReadDeck(const Json& j, std::vector<CardId>& out, std::string& reason) {
    if (!j.is_array()) {
        reason = "deck: not an array";
        return false;
    }
    if (j.size() > static_cast<size_t>(CardRules::CardCount)) {
        reason = "deck: too many cards";
        return false;
    }
    std::vector<CardId> deck;
    for (const Json& item : j) {
        const auto card = item.is_string() ? EnumParse<CardId>(item.get_ref<const std::string&>()) : std::nullopt;
        if (!card) {
            reason = "deck: unknown card " + item.dump();
            return false;
        }
        deck.push_back(*card);
    }
    out = std::move(deck);
    return true;
}

bool WireJson::Parse(std::string_view text, MatchSnapshot& out, std::string& reason) {
    if (text.size() > MaxTextBytes) {
        reason = "snapshot: text too long";
        return false;
    }
    const ParsedJson parsed = ParseJson(text);
    if (!parsed) {
        reason = "snapshot: bad JSON: " + parsed.error;
        return false;
    }
    return Read(parsed.value, out, reason);
}

namespace {

// The action as to_json writes it, {"type":0,"slot":1,"target":{"x":7,"y":3},"card":0,"arg":0},
// with every value one Read accepts; false for anything else.
bool ReadCompactAction(std::string_view text, BattleAction& out) {
    CompactJsonScanner t(text);
    int32_t type = 0, slot = 0, x = 0, y = 0, card = 0, arg = 0;
    const bool compact = t.Literal(R"({"type":)") && t.Int(type) && t.Literal(R"(,"slot":)") && t.Int(slot) &&
                         t.Literal(R"(,"target":{"x":)") && t.Int(x) && t.Literal(R"(,"y":)") && t.Int(y) &&
                         t.Literal(R"(},"card":)") && t.Int(card) && t.Literal(R"(,"arg":)") && t.Int(arg) &&
                         t.Literal("}") && t.AtEnd();
    if (!compact || !EnumIsDefined<ActionType>(type) || !EnumIsDefined<PlayerSlot>(slot) ||
        !EnumIsDefined<CardId>(card) || !CellOrInvalid(Coord{x, y}, WireJson::MaxBoardSize))
        return false;
    out = BattleAction{static_cast<ActionType>(type), static_cast<PlayerSlot>(slot), Coord{x, y},
                       static_cast<CardId>(card), arg};
    return true;
}

}  // namespace

bool WireJson::ParseAction(std::string_view text, BattleAction& out, std::string& reason) {
    if (ReadCompactAction(text, out)) return true;
    const ParsedJson parsed = ParseJson(text);
    if (!parsed) {
        reason = "action: bad JSON: " + parsed.error;
        return false;
    }
    return Read(parsed.value, out, reason);
}

}  // namespace keelwright
