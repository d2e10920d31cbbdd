#include "gameplay/WireJson.h"

#include <cmath>
#include <exception>
#include <limits>
#include <set>

#include "cards/CardRules.h"
#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "core/JsonParse.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

namespace {

// Reads the fields of one JSON object, stopping at the first fault and naming it in `reason`.
// Records whose every field has a default (what clients send: actions, ship placements) may leave
// fields out, which then keep the record's default; a null, a wrong type or a value out of range
// is refused whichever the record.
class Fields {
public:
    enum class Missing { Refused, TakesDefault };

    Fields(const Json& j, std::string_view what, std::string& reason, Missing missing = Missing::Refused)
        : _j(j), _what(what), _reason(reason), _missing(missing) {
        if (!j.is_object()) Fail("not an object");
    }

    bool Ok() const { return _ok; }

    bool Fail(const std::string& message) {
        if (_ok) _reason = std::string(_what) + ": " + message;
        _ok = false;
        return false;
    }

    const Json* Get(const char* key) {
        if (!_ok) return nullptr;
        const auto it = _j.find(key);
        if (it == _j.end()) {
            if (_missing == Missing::Refused) Fail(std::string("missing \"") + key + "\"");
            return nullptr;
        }
        if (it->is_null()) {
            Fail(std::string("\"") + key + "\" is null");
            return nullptr;
        }
        return &*it;
    }

    bool Int(const char* key, int32_t& out, int64_t lo = std::numeric_limits<int32_t>::min(),
             int64_t hi = std::numeric_limits<int32_t>::max()) {
        const Json* v = Get(key);
        if (!v) return _ok;
        return IntValue(*v, key, out, lo, hi);
    }

    bool IntValue(const Json& v, const std::string& key, int32_t& out, int64_t lo, int64_t hi) {
        int64_t value = 0;
        if (v.is_number_unsigned()) {
            const uint64_t u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Fail("\"" + key + "\" out of range");
            value = static_cast<int64_t>(u);
        } else if (v.is_number_integer()) {
            value = v.get<int64_t>();
        } else {
            return Fail("\"" + key + "\" is not an integer");
        }
        if (value < lo || value > hi) return Fail("\"" + key + "\" out of range");
        out = static_cast<int32_t>(value);
        return true;
    }

    bool Bool(const char* key, bool& out) {
        const Json* v = Get(key);
        if (!v) return _ok;
        if (!v->is_boolean()) return Fail(std::string("\"") + key + "\" is not a boolean");
        out = v->get<bool>();
        return true;
    }

    bool Float(const char* key, float& out, double lo, double hi) {
        const Json* v = Get(key);
        if (!v) return _ok;
        if (!v->is_number()) return Fail(std::string("\"") + key + "\" is not a number");
        const double d = v->get<double>();
        if (!std::isfinite(d) || d < lo || d > hi) return Fail(std::string("\"") + key + "\" out of range");
        out = static_cast<float>(d);
        return true;
    }

    template <class E>
    bool Enum(const char* key, E& out) {
        int32_t raw = static_cast<int32_t>(out);
        if (!Int(key, raw)) return false;
        if (!EnumIsDefined<E>(raw)) return Fail(std::string("\"") + key + "\" is not a defined value");
        out = static_cast<E>(raw);
        return true;
    }

    // A cell inside a board of `size`, or Coord::Invalid when allowed.
    bool Cell(const char* key, Coord& out, int32_t size, bool allowInvalid) {
        const Json* v = Get(key);
        if (!v) return _ok;
        std::string inner;
        Coord c;
        if (!WireJson::Read(*v, c, inner)) return Fail(std::string("\"") + key + "\" " + inner);
        const bool invalid = c == Coord::Invalid;
        if (invalid ? !allowInvalid : (c.x < 0 || c.y < 0 || c.x >= size || c.y >= size))
            return Fail(std::string("\"") + key + "\" is off the board");
        out = c;
        return true;
    }

    bool String(const char* key, std::string& out, size_t maxLength) {
        const Json* v = Get(key);
        if (!v) return _ok;
        if (!v->is_string()) return Fail(std::string("\"") + key + "\" is not a string");
        const auto& s = v->get_ref<const std::string&>();
        if (s.size() > maxLength) return Fail(std::string("\"") + key + "\" is too long");
        out = s;
        return true;
    }

    const Json* Array(const char* key, size_t maxLength) {
        const Json* v = Get(key);
        if (!v) return nullptr;
        if (!v->is_array()) {
            Fail(std::string("\"") + key + "\" is not an array");
            return nullptr;
        }
        if (v->size() > maxLength) {
            Fail(std::string("\"") + key + "\" is too long");
            return nullptr;
        }
        return v;
    }

    // Reads each element of an array with WireJson::Read.
    template <class T>
    bool List(const char* key, std::vector<T>& out, size_t maxLength) {
        const Json* arr = Array(key, maxLength);
        if (!arr) return _ok;
        std::vector<T> items;
        items.reserve(arr->size());
        for (size_t i = 0; i < arr->size(); ++i) {
            T item{};
            std::string inner;
            if (!WireJson::Read((*arr)[i], item, inner))
                return Fail(std::string("\"") + key + "\"[" + std::to_string(i) + "] " + inner);
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    }

    // A grid of size * size integers within [lo, hi].
    bool Grid(const char* key, std::vector<int32_t>& out, int32_t size, int32_t lo, int32_t hi) {
        const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
        const Json* arr = Array(key, cells);
        if (!arr) return _ok;
        if (arr->size() != cells)
            return Fail(std::string("\"") + key + "\" has " + std::to_string(arr->size()) + " cells, expected " +
                        std::to_string(cells));
        std::vector<int32_t> grid(cells);
        for (size_t i = 0; i < cells; ++i)
            if (!IntValue((*arr)[i], std::string(key) + "[" + std::to_string(i) + "]", grid[i], lo, hi)) return false;
        out = std::move(grid);
        return true;
    }

private:
    const Json& _j;
    std::string_view _what;
    std::string& _reason;
    Missing _missing;
    bool _ok = true;
};

bool CellOnBoard(Coord c, int32_t size) { return c.x >= 0 && c.y >= 0 && c.x < size && c.y < size; }
bool CellOrInvalid(Coord c, int32_t size) { return c == Coord::Invalid || CellOnBoard(c, size); }

// The snapshot's lists checked against its own board.
bool CheckShips(const std::vector<VisibleShip>& ships, int32_t size, const char* what, std::string& reason) {
    std::set<int32_t> ids;
    for (const VisibleShip& s : ships) {
        const ShipDef* def = FleetRules::Find(s.defId);
        const Coord end = s.horizontal ? s.origin + Coord{def ? def->size - 1 : 0, 0}
                                       : s.origin + Coord{0, def ? def->size - 1 : 0};
        if (!def || !CellOnBoard(s.origin, size) || !CellOnBoard(end, size) || s.hits > def->size ||
            !ids.insert(s.id).second) {
            reason = std::string("snapshot: \"") + what + "\" holds a ship that does not fit its board";
            return false;
        }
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
    w.Key("x");
    w.Int(c.x);
    w.Key("y");
    w.Int(c.y);
    w.EndObject();
}

void Write(JsonWriter& w, const ScanRecord& s) {
    w.BeginObject();
    w.Key("topLeft");
    Write(w, s.topLeft);
    w.Key("size");
    w.Int(s.size);
    w.Key("count");
    w.Int(s.count);
    w.Key("scrambled");
    w.Bool(s.scrambled);
    w.EndObject();
}

void Write(JsonWriter& w, const VisibleShip& s) {
    w.BeginObject();
    w.Key("id");
    w.Int(s.id);
    w.Key("defId");
    w.String(s.defId);
    w.Key("origin");
    Write(w, s.origin);
    w.Key("horizontal");
    w.Bool(s.horizontal);
    w.Key("sunk");
    w.Bool(s.sunk);
    w.Key("hits");
    w.Int(s.hits);
    w.EndObject();
}

void Write(JsonWriter& w, const VisibleEvent& e) {
    w.BeginObject();
    w.Key("type");
    w.Int(static_cast<int32_t>(e.type));
    w.Key("slot");
    w.Int(static_cast<int32_t>(e.slot));
    w.Key("coord");
    Write(w, e.coord);
    w.Key("coord2");
    Write(w, e.coord2);
    w.Key("kind");
    w.Int(static_cast<int32_t>(e.kind));
    w.Key("card");
    w.Int(static_cast<int32_t>(e.card));
    w.Key("value");
    w.Int(e.value);
    w.Key("value2");
    w.Int(e.value2);
    w.Key("flag");
    w.Bool(e.flag);
    w.Key("flag2");
    w.Bool(e.flag2);
    w.Key("mineTriggered");
    w.Bool(e.mineTriggered);
    w.EndObject();
}

void WriteInts(JsonWriter& w, const char* key, const std::vector<int32_t>& values) {
    w.Key(key);
    w.BeginArray();
    for (int32_t v : values) w.Int(v);
    w.EndArray();
}

template <class T>
void WriteList(JsonWriter& w, const char* key, const std::vector<T>& items) {
    w.Key(key);
    w.BeginArray();
    for (const T& item : items) Write(w, item);
    w.EndArray();
}

}  // namespace

void WireJson::Write(JsonWriter& w, const MatchSnapshot& s) {
    const auto integer = [&w](const char* key, int64_t value) {
        w.Key(key);
        w.Int(value);
    };
    const auto boolean = [&w](const char* key, bool value) {
        w.Key(key);
        w.Bool(value);
    };
    w.BeginObject();
    integer("phase", static_cast<int32_t>(s.phase));
    integer("current", static_cast<int32_t>(s.current));
    integer("winner", s.winner);
    boolean("forfeit", s.forfeit);
    boolean("fleetReady", s.fleetReady);
    boolean("otherReady", s.otherReady);
    boolean("jammed", s.jammed);
    boolean("smoke", s.smoke);
    w.Key("smokeCorner");
    keelwright::Write(w, s.smokeCorner);
    integer("turn", s.turn);
    integer("size", s.size);
    integer("energy", s.energy);
    integer("cardsPlayed", s.cardsPlayed);
    integer("ownAlive", s.ownAlive);
    integer("enemyAlive", s.enemyAlive);
    integer("shots", s.shots);
    integer("hits", s.hits);
    integer("lost", s.lost);
    integer("sunk", s.sunk);
    integer("rating", s.rating);
    integer("ratingDelta", s.ratingDelta);
    w.Key("seconds");
    w.Double(static_cast<double>(s.seconds));  // a document holds every number as a double
    WriteInts(w, "home", s.home);
    WriteInts(w, "target", s.target);
    WriteInts(w, "defenses", s.defenses);
    WriteList(w, "ships", s.ships);
    WriteList(w, "revealed", s.revealed);
    w.Key("hand");
    w.BeginArray();
    for (CardId c : s.hand) w.Int(static_cast<int32_t>(c));
    w.EndArray();
    WriteList(w, "scans", s.scans);
    WriteList(w, "events", s.events);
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
    Fields f(j, "coord", reason);
    Coord c;
    f.Int("x", c.x, -1, MaxBoardSize - 1) && f.Int("y", c.y, -1, MaxBoardSize - 1);
    if (f.Ok() && (c.x < 0 || c.y < 0) && c != Coord::Invalid) f.Fail("is neither a cell nor invalid");
    if (!f.Ok()) return false;
    out = c;
    return true;
}

bool WireJson::Read(const Json& j, ScanRecord& out, std::string& reason) {
    Fields f(j, "scan", reason);
    ScanRecord s;
    f.Cell("topLeft", s.topLeft, MaxBoardSize, false) && f.Int("size", s.size, 1, MaxBoardSize) &&
        f.Int("count", s.count, 0, MaxBoardSize * MaxBoardSize + 1) && f.Bool("scrambled", s.scrambled);
    if (!f.Ok()) return false;
    out = s;
    return true;
}

bool WireJson::Read(const Json& j, BattleAction& out, std::string& reason) {
    Fields f(j, "action", reason, Fields::Missing::TakesDefault);
    BattleAction a;
    f.Enum("type", a.type) && f.Enum("slot", a.slot) && f.Cell("target", a.target, MaxBoardSize, true) &&
        f.Enum("card", a.card) && f.Int("arg", a.arg);
    if (!f.Ok()) return false;
    out = a;
    return true;
}

bool WireJson::Read(const Json& j, ShipPlacement& out, std::string& reason) {
    Fields f(j, "placement", reason, Fields::Missing::TakesDefault);
    ShipPlacement p;
    f.String("defId", p.defId, 32) && f.Int("x", p.x, 0, MaxBoardSize - 1) && f.Int("y", p.y, 0, MaxBoardSize - 1) &&
        f.Bool("horizontal", p.horizontal);
    if (f.Ok() && !FleetRules::Find(p.defId)) f.Fail("unknown ship \"" + p.defId + "\"");
    if (!f.Ok()) return false;
    out = p;
    return true;
}

bool WireJson::Read(const Json& j, FleetLayout& out, std::string& reason) {
    Fields f(j, "fleet", reason);
    FleetLayout layout;
    f.List("ships", layout.ships, MaxFleetShips);
    if (!f.Ok()) return false;
    out = std::move(layout);
    return true;
}

bool WireJson::Read(const Json& j, VisibleShip& out, std::string& reason) {
    Fields f(j, "ship", reason);
    VisibleShip s;
    f.Int("id", s.id, 0, static_cast<int32_t>(WireJson::MaxFleetShips) - 1) && f.String("defId", s.defId, 32) &&
        f.Cell("origin", s.origin, MaxBoardSize, false) && f.Bool("horizontal", s.horizontal) &&
        f.Bool("sunk", s.sunk) && f.Int("hits", s.hits, 0, MaxBoardSize);
    if (f.Ok() && !FleetRules::Find(s.defId)) f.Fail("unknown ship \"" + s.defId + "\"");
    if (!f.Ok()) return false;
    out = std::move(s);
    return true;
}

bool WireJson::Read(const Json& j, VisibleEvent& out, std::string& reason) {
    Fields f(j, "event", reason);
    VisibleEvent e;
    f.Enum("type", e.type) && f.Enum("slot", e.slot) && f.Cell("coord", e.coord, MaxBoardSize, true) &&
        f.Cell("coord2", e.coord2, MaxBoardSize, true) && f.Enum("kind", e.kind) && f.Enum("card", e.card) &&
        f.Int("value", e.value) && f.Int("value2", e.value2) && f.Bool("flag", e.flag) && f.Bool("flag2", e.flag2) &&
        f.Bool("mineTriggered", e.mineTriggered);
    if (!f.Ok()) return false;
    out = e;
    return true;
}

bool WireJson::Read(const Json& j, MatchSnapshot& out, std::string& reason) {
    Fields f(j, "snapshot", reason);
    MatchSnapshot s;
    constexpr int32_t maxShips = static_cast<int32_t>(MaxFleetShips);
    constexpr int32_t maxCount = 1 << 20;
    f.Enum("phase", s.phase) && f.Enum("current", s.current) && f.Int("winner", s.winner, -1, 1) &&
        f.Bool("forfeit", s.forfeit) && f.Bool("fleetReady", s.fleetReady) && f.Bool("otherReady", s.otherReady) &&
        f.Bool("jammed", s.jammed) && f.Bool("smoke", s.smoke) && f.Int("size", s.size, 1, MaxBoardSize) &&
        f.Cell("smokeCorner", s.smokeCorner, s.size, true) && f.Int("turn", s.turn, 0, maxCount) &&
        f.Int("energy", s.energy, 0, GameConstants::ExpandedMaxEnergy) &&
        f.Int("cardsPlayed", s.cardsPlayed, 0, GameConstants::MaxCardsPerTurn) &&
        f.Int("ownAlive", s.ownAlive, 0, maxShips) && f.Int("enemyAlive", s.enemyAlive, 0, maxShips) &&
        f.Int("shots", s.shots, 0, maxCount) && f.Int("hits", s.hits, 0, maxCount) &&
        f.Int("lost", s.lost, 0, maxShips) && f.Int("sunk", s.sunk, 0, maxShips) &&
        f.Int("rating", s.rating, -1, maxCount) && f.Int("ratingDelta", s.ratingDelta, -maxCount, maxCount) &&
        f.Float("seconds", s.seconds, 0.0, 86400.0) &&
        f.Grid("home", s.home, s.size, 0, static_cast<int32_t>(Mark::Rock)) &&
        f.Grid("target", s.target, s.size, 0, static_cast<int32_t>(Mark::Rock)) &&
        f.Grid("defenses", s.defenses, s.size, 0, MatchSnapshot::DefenseShield | MatchSnapshot::DefenseMine) &&
        f.List("ships", s.ships, MaxFleetShips) && f.List("revealed", s.revealed, MaxFleetShips);
    if (const Json* hand = f.Array("hand", CardRules::CardCount)) {
        for (size_t i = 0; i < hand->size() && f.Ok(); ++i) {
            int32_t raw = 0;
            if (f.IntValue((*hand)[i], "hand[" + std::to_string(i) + "]", raw, 0, CardRules::CardCount - 1))
                s.hand.push_back(static_cast<CardId>(raw));
        }
    }
    f.Ok() && f.List("scans", s.scans, MaxListLength) && f.List("events", s.events, MaxListLength);
    if (!f.Ok()) return false;

    // Everything must fit the snapshot's own board.
    if (s.winner >= 0 && s.phase != MatchPhase::Over) return f.Fail("a winner before the match is over");
    if (!CheckShips(s.ships, s.size, "ships", reason) || !CheckShips(s.revealed, s.size, "revealed", reason))
        return false;
    for (const ScanRecord& scan : s.scans)
        if (!CellOnBoard(scan.topLeft, s.size) || scan.topLeft.x + scan.size > s.size ||
            scan.topLeft.y + scan.size > s.size || scan.count > scan.size * scan.size + 1)
            return f.Fail("a scan off the board");
    for (const VisibleEvent& e : s.events) {
        if (!CellOrInvalid(e.coord, s.size) || !CellOrInvalid(e.coord2, s.size))
            return f.Fail("an event off the board");
        // Values the screen uses as indexes.
        const bool mine = e.type == BattleEventType::MinePlanted || e.type == BattleEventType::MineTriggered;
        if ((e.type == BattleEventType::Emote && (e.value < 0 || e.value >= 8)) ||
            (mine && !EnumIsDefined<MineKind>(e.value)))
            return f.Fail("an event value out of range");
    }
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

}  // namespace keelwright
