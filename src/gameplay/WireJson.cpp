/*
 * Converts battle records to JSON and back, refusing input that breaks the record's rules. The
 * field lists of wire::Fields are walked by three visitors: TreeWriter builds a JSON tree,
 * TextWriter writes text directly, and FieldReader reads with range checks. Actions, ship
 * placements, fleets and decks are handled by hand-written code instead. A Read fills a local
 * record, lets the JsonReader collect a fault, and assigns `out` only once the record is accepted,
 * so a refused document leaves the caller's record as it was. A snapshot gets a second round of
 * checks against its own board size.
 */
#include "gameplay/WireJson.h"

#include <set>

#include "cards/CardRules.h"
#include "core/CompactJsonScanner.h"
#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "core/JsonParse.h"
#include "core/JsonReader.h"
#include "gameplay/FleetRules.h"
#include "gameplay/WireFields.h"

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
    // `reason` is written only on a fault; after a success it still holds whatever the caller had
    // in it.
    if (!r.Ok()) reason = r.Error();
    return r.Ok();
}

// A cell inside a board of `size`, or Coord::Invalid when allowed.
void ReadCell(JsonReader& r, std::string_view key, Coord& out, int32_t size, bool allowInvalid) {
    const Json* v = r.Value(key);
    if (!v) return;
    std::string inner;
    Coord c;
    // This read knows only the largest board allowed, so a cell beyond the actual `size` can pass
    // it and is caught by the test below. Its fault is reported with the key in front, to show
    // which cell was meant.
    if (!WireJson::Read(*v, c, inner)) {
        r.Fail(Quoted(key) + " " + inner);
        return;
    }
    const bool invalid = c == Coord::Invalid;
    // Coord::Invalid is no cell of a board, so it is judged by allowInvalid alone and never
    // reaches the board test.
    if (invalid ? !allowInvalid : !CellOnBoard(c, size)) {
        r.Fail(Quoted(key) + " is off the board");
        return;
    }
    out = c;
}

// A request's cell: any pair of 32-bit integers. Whether the request may use it is the rules' to
// say, in their own words ("Invalid target"), so only a malformed pair is refused here.
void ReadRequestedCell(JsonReader& r, std::string_view key, Coord& out) {
    const Json* v = r.Value(key);
    if (!v) return;
    // An action may leave its target out, but a target that is present must carry both x and y,
    // hence the stricter options here.
    JsonReader inner(*v, EveryKey, "coord");
    Coord c;
    inner.Int("x", c.x).Int("y", c.y);
    std::string why;
    if (!Accepted(inner, why)) {
        r.Fail(Quoted(key) + " " + why);
        return;
    }
    out = c;
}

// A list of records each read with WireJson::Read.
template <class T>
void ReadList(JsonReader& r, std::string_view key, std::vector<T>& out, size_t maxLength) {
    // The overload is chosen by T, so a list applies the same checks as a single record: a ship
    // with an unknown defId is refused inside a list too.
    r.Records(key, out, [](const Json& j, T& item, std::string& why) { return WireJson::Read(j, item, why); },
              maxLength);
}

// A grid of size * size integers within [lo, hi].
void ReadGrid(JsonReader& r, std::string_view key, std::vector<int32_t>& out, int32_t size, int32_t lo, int32_t hi) {
    // `size` must have been read by now. Both factors are widened before the product is taken; a
    // size of 10 gives 100 cells.
    const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
    const Json* grid = r.List(key, cells);
    if (!grid) return;
    // The count must match exactly, because the grid is later indexed y * size + x: 99 cells for a
    // size of 10 are refused.
    if (grid->size() != cells) {
        r.Fail(Quoted(key) + " has " + std::to_string(grid->size()) + " cells, expected " + std::to_string(cells));
        return;
    }
    r.IntValues(*grid, key, out, lo, hi);
}

// The snapshot's lists checked against its own board.
bool ShipsFit(JsonReader& r, const std::vector<VisibleShip>& ships, int32_t size, const char* what) {
    // One set per call: an id may not repeat within a list, but `ships` and `revealed` are checked
    // separately and may share ids.
    std::set<int32_t> ids;
    for (const VisibleShip& s : ships) {
        const ShipDef* def = FleetRules::Find(s.defId);
        // The last cell of the ship: origin (3, 4), horizontal, length 4 ends at (6, 4). A ship is
        // a straight line, so with both ends on the board the cells between are on it as well. An
        // unknown ship gets its origin as end and is refused just below.
        const Coord end = s.horizontal ? s.origin + Coord{def ? def->size - 1 : 0, 0}
                                       : s.origin + Coord{0, def ? def->size - 1 : 0};
        // `!def` has to come first, as the hits test reads through the pointer. Hits equal to the
        // length are allowed: that ship is sunk.
        if (!def || !CellOnBoard(s.origin, size) || !CellOnBoard(end, size) || s.hits > def->size ||
            !ids.insert(s.id).second)
            return r.Fail(Quoted(what) + " holds a ship that does not fit its board");
    }
    return true;
}

}  // namespace

// ---- writing

namespace {

// Builds a record's JSON tree key by key: much cheaper than initializer lists, and snapshots are
// written after every action.
struct TreeWriter {
    // A reference, so the copies of this visitor that Fields passes around by value all fill the
    // same tree.
    Json& j;

    // The limits in the field lists are for the reader. Writers take them unnamed and write the
    // value unchecked, so a value outside its limits is only noticed when the text is read back.
    template <JsonKey K>
    void Int(int32_t value, int64_t, int64_t) { j[K.name] = value; }
    template <JsonKey K>
    void Bool(bool value) { j[K.name] = value; }
    template <JsonKey K, class E>
    void Enum(E value) { j[K.name] = static_cast<int32_t>(value); }
    template <JsonKey K>
    void Float(float value, double, double) { j[K.name] = value; }
    template <JsonKey K>
    void Str(const std::string& value, size_t) { j[K.name] = value; }
    // Goes through the to_json of Coord, which nests an object with x and y; List reaches its
    // records' to_json in the same way.
    template <JsonKey K>
    void Cell(const Coord& value, int32_t, bool) { j[K.name] = value; }
    template <JsonKey K>
    void Grid(const std::vector<int32_t>& cells, int32_t, int32_t, int32_t) { j[K.name] = cells; }
    template <JsonKey K, class T>
    void List(const std::vector<T>& records, size_t) { j[K.name] = records; }
    template <JsonKey K>
    void Cards(const std::vector<CardId>& cards) {
        // Starts as an array, so that an empty hand is written as [] and not as null.
        Json list = Json::array();
        for (CardId c : cards) list.push_back(static_cast<int32_t>(c));
        j[K.name] = std::move(list);
    }
};

// Replaces whatever `j` held with an object, then lets the field list fill it.
template <class T>
void Tree(Json& j, const T& record) {
    j = Json::object();
    wire::Fields(TreeWriter{j}, record);
}

}  // namespace

void to_json(Json& j, const Coord& c) { Tree(j, c); }
void to_json(Json& j, const ScanRecord& s) { Tree(j, s); }
void to_json(Json& j, const VisibleShip& s) { Tree(j, s); }
void to_json(Json& j, const VisibleEvent& e) { Tree(j, e); }
void to_json(Json& j, const MatchSnapshot& s) { Tree(j, s); }

void to_json(Json& j, const BattleAction& a) {
    j = Json::object();
    // ReadCompactAction spells out these keys in this order. If the two drift apart, actions are
    // still read, but through the full JSON parser.
    j["type"] = static_cast<int32_t>(a.type);
    j["slot"] = static_cast<int32_t>(a.slot);
    j["target"] = a.target;
    j["card"] = static_cast<int32_t>(a.card);
    j["arg"] = a.arg;
}

// Decks hold card names, unlike a snapshot's hand, which holds numbers; ReadDeck turns the names
// back into cards.
Json WireJson::WriteDeck(const std::vector<CardId>& deck) {
    Json j = Json::array();
    for (CardId c : deck) j.push_back(EnumText(c));
    return j;
}

namespace {

// Writes a record's text in one pass, the same bytes as its JSON tree's dump().
struct TextWriter {
    JsonWriter& w;

    template <JsonKey K>
    void Int(int32_t value, int64_t, int64_t) {
        w.Key<K>();
        w.Int(value);
    }
    template <JsonKey K>
    void Bool(bool value) {
        w.Key<K>();
        w.Bool(value);
    }
    template <JsonKey K, class E>
    void Enum(E value) {
        w.Key<K>();
        w.Int(static_cast<int32_t>(value));
    }
    template <JsonKey K>
    void Float(float value, double, double) {
        w.Key<K>();
        w.Double(static_cast<double>(value));  // a document holds every number as a double
    }
    template <JsonKey K>
    void Str(const std::string& value, size_t) {
        w.Key<K>();
        w.String(value);
    }
    template <JsonKey K>
    void Cell(const Coord& value, int32_t, bool) {
        w.Key<K>();
        // Nests through Object, which walks the field list of Coord with a new visitor on the same
        // writer.
        Object(w, value);
    }
    template <JsonKey K>
    void Grid(const std::vector<int32_t>& cells, int32_t, int32_t, int32_t) {
        w.Key<K>();
        w.Ints(cells);
    }
    template <JsonKey K, class T>
    void List(const std::vector<T>& records, size_t) {
        w.Key<K>();
        w.BeginArray();
        for (const T& record : records) Object(w, record);
        w.EndArray();
    }
    template <JsonKey K>
    void Cards(const std::vector<CardId>& cards) {
        w.Key<K>();
        w.BeginArray();
        for (CardId c : cards) w.Int(static_cast<int32_t>(c));
        w.EndArray();
    }

    // Static, so that Write can start a document with it and Cell and List can nest with it. The
    // braces are written here and not by the field lists.
    template <class T>
    static void Object(JsonWriter& w, const T& record) {
        w.BeginObject();
        wire::Fields(TextWriter{w}, record);
        w.EndObject();
    }
};

}  // namespace

void WireJson::Write(JsonWriter& w, const MatchSnapshot& s) { TextWriter::Object(w, s); }

std::string WireJson::Text(const MatchSnapshot& snapshot) {
    std::string out;
    // A starting capacity to spare regrowth, not a limit on the text.
    out.reserve(4096);
    {
        // The block ends the writer's life before the string is returned.
        JsonWriter w(out);
        Write(w, snapshot);
    }
    return out;
}

// ---- reading

namespace {

// Reads a record's fields with the strict rules; every key is required.
struct FieldReader {
    // The field lists accept const and non-const records alike: writers get const references,
    // while this visitor needs the mutable ones to store what it reads.
    JsonReader& r;

    template <JsonKey K>
    void Int(int32_t& value, int64_t lo, int64_t hi) { r.Int(K.name, value, lo, hi); }
    template <JsonKey K>
    void Bool(bool& value) { r.Bool(K.name, value); }
    template <JsonKey K, class E>
    void Enum(E& value) { r.Enum(K.name, value); }
    template <JsonKey K>
    void Float(float& value, double lo, double hi) { r.Float(K.name, value, lo, hi); }
    template <JsonKey K>
    void Str(std::string& value, size_t maxLength) { r.Str(K.name, value, maxLength); }
    template <JsonKey K>
    void Cell(Coord& value, int32_t board, bool allowInvalid) { ReadCell(r, K.name, value, board, allowInvalid); }
    template <JsonKey K>
    void Grid(std::vector<int32_t>& cells, int32_t board, int32_t lo, int32_t hi) { ReadGrid(r, K.name, cells, board, lo, hi); }
    template <JsonKey K, class T>
    void List(std::vector<T>& records, size_t maxLength) { ReadList(r, K.name, records, maxLength); }
    template <JsonKey K>
    void Cards(std::vector<CardId>& cards) {
        // Read as plain integers first, so that the range is checked before the cast to CardId.
        // The cards are appended, which relies on `cards` starting out empty, as it does in the
        // fresh snapshot that Read fills.
        std::vector<int32_t> ids;
        r.IntList(K.name, ids, 0, CardRules::CardCount - 1, CardRules::CardCount);
        for (int32_t id : ids) cards.push_back(static_cast<CardId>(id));
    }
};

template <class T>
void ReadFields(JsonReader& r, T& record) {
    wire::Fields(FieldReader{r}, record);
}

}  // namespace

bool WireJson::Read(const Json& j, Coord& out, std::string& reason) {
    JsonReader r(j, EveryKey, "coord");
    Coord c;
    ReadFields(r, c);
    // The field list lets either coordinate be -1. A pair with a negative part that is not
    // Coord::Invalid passes those ranges and is stopped here.
    if (r.Ok() && (c.x < 0 || c.y < 0) && c != Coord::Invalid) r.Fail("is neither a cell nor invalid");
    if (!Accepted(r, reason)) return false;
    out = c;
    return true;
}

bool WireJson::Read(const Json& j, ScanRecord& out, std::string& reason) {
    JsonReader r(j, EveryKey, "scan");
    ScanRecord s;
    // Whether the scanned square fits the board is left to the snapshot's Read, which knows the
    // board's size.
    ReadFields(r, s);
    if (!Accepted(r, reason)) return false;
    out = s;
    return true;
}

bool WireJson::Read(const Json& j, BattleAction& out, std::string& reason) {
    JsonReader r(j, JsonReader::Mode::Strict, "action");
    BattleAction a;
    r.Enum("type", a.type).Enum("slot", a.slot);
    // The target skips the Coord overload of Read, which would refuse negative pairs that are the
    // battle rules' to judge.
    ReadRequestedCell(r, "target", a.target);
    r.Enum("card", a.card).Int("arg", a.arg);
    if (!Accepted(r, reason)) return false;
    out = a;
    return true;
}

bool WireJson::Read(const Json& j, ShipPlacement& out, std::string& reason) {
    JsonReader r(j, JsonReader::Mode::Strict, "placement");
    ShipPlacement p;
    // A submitted fleet: an unknown ship or a cell off the board is the rules' to refuse ("Invalid
    // fleet for this battle."); only a malformed record is refused here.
    r.Str("defId", p.defId, 32).Int("x", p.x).Int("y", p.y).Bool("horizontal", p.horizontal);
    // An empty defId gives the fleet rules no ship to look up, so it counts as malformed.
    if (r.Ok() && p.defId.empty()) r.Fail("names no ship");
    if (!Accepted(r, reason)) return false;
    out = p;
    return true;
}

bool WireJson::Read(const Json& j, FleetLayout& out, std::string& reason) {
    JsonReader r(j, EveryKey, "fleet");
    FleetLayout layout;
    // The "ships" key itself is required, yet the placements inside are read by their own
    // overload, where defaulted fields may be left out.
    ReadList(r, "ships", layout.ships, MaxFleetShips);
    if (!Accepted(r, reason)) return false;
    out = std::move(layout);
    return true;
}

bool WireJson::Read(const Json& j, VisibleShip& out, std::string& reason) {
    JsonReader r(j, EveryKey, "ship");
    VisibleShip s;
    ReadFields(r, s);
    // Hits are only held to the largest board here; ShipsFit compares them with the ship's length.
    if (r.Ok() && !FleetRules::Find(s.defId)) r.Fail("unknown ship \"" + s.defId + "\"");
    if (!Accepted(r, reason)) return false;
    out = std::move(s);
    return true;
}

bool WireJson::Read(const Json& j, VisibleEvent& out, std::string& reason) {
    JsonReader r(j, EveryKey, "event");
    VisibleEvent e;
    // The field list admits any 32-bit `value`; the snapshot's Read narrows it for the event types
    // that need it.
    ReadFields(r, e);
    if (!Accepted(r, reason)) return false;
    out = e;
    return true;
}

bool WireJson::Read(const Json& j, MatchSnapshot& out, std::string& reason) {
    JsonReader r(j, EveryKey, "snapshot");
    MatchSnapshot s;
    // The board's size first: cells and grids are checked against it.
    r.Int("size", s.size, 1, MaxBoardSize);
    // Reads size a second time, in its place in the list. The early read is still needed:
    // smokeCorner comes before size there and would otherwise be checked against a board of 0,
    // which refuses every real cell.
    ReadFields(r, s);
    // The checks below compare fields with one another, so they run only when every field has been
    // read.
    if (!Accepted(r, reason)) return false;

    // Everything must fit the snapshot's own board.
    if (s.winner >= 0 && s.phase != MatchPhase::Over) r.Fail("a winner before the match is over");
    // The && is there for its order: `revealed` is checked only when `ships` passed.
    if (r.Ok()) ShipsFit(r, s.ships, s.size, "ships") && ShipsFit(r, s.revealed, s.size, "revealed");
    // On a board of 10 a square of side 3 fits at x = 7, since 7 + 3 = 10, and is refused at 8.
    // The count may exceed the square's cells by one: up to 10 for a side of 3.
    for (const ScanRecord& scan : s.scans)
        if (r.Ok() && (!CellOnBoard(scan.topLeft, s.size) || scan.topLeft.x + scan.size > s.size ||
                       scan.topLeft.y + scan.size > s.size || scan.count > scan.size * scan.size + 1))
            r.Fail("a scan off the board");
    for (const VisibleEvent& e : s.events) {
        if (!r.Ok()) break;
        // Coord::Invalid is accepted, because VisibleEvent::For uses it for cells the viewer may
        // not know.
        if (!CellOrInvalid(e.coord, s.size) || !CellOrInvalid(e.coord2, s.size)) r.Fail("an event off the board");
        // Values the screen uses as indexes.
        const bool mine = e.type == BattleEventType::MinePlanted || e.type == BattleEventType::MineTriggered;
        // An emote's value must be 0 to 7 and a mine event's a defined MineKind; other event types
        // keep any value.
        if ((e.type == BattleEventType::Emote && (e.value < 0 || e.value >= 8)) ||
            (mine && !EnumIsDefined<MineKind>(e.value)))
            r.Fail("an event value out of range");
    }
    // Asked again, since the checks above may have added a fault after the first time.
    if (!Accepted(r, reason)) return false;
    out = std::move(s);
    return true;
}

bool WireJson::ReadDeck(const Json& j, std::vector<CardId>& out, std::string& reason) {
    // Checks only the form, the number of cards and their names. An empty deck or a repeated card
    // is accepted here.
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
        // is_string is tested first because get_ref throws on another kind of value. A number in
        // the list therefore ends as an unknown card, like a misspelt name.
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
    // Tested before parsing, so an oversized text costs no more than this comparison.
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
    // The chain stops at the first piece that does not match, so other key orders or a missing key
    // end it early. AtEnd refuses text after the closing brace.
    const bool compact = t.Literal(R"({"type":)") && t.Int(type) && t.Literal(R"(,"slot":)") && t.Int(slot) &&
                         t.Literal(R"(,"target":{"x":)") && t.Int(x) && t.Literal(R"(,"y":)") && t.Int(y) &&
                         t.Literal(R"(},"card":)") && t.Int(card) && t.Literal(R"(,"arg":)") && t.Int(arg) &&
                         t.Literal("}") && t.AtEnd();
    // False here is no refusal: ParseAction then takes the full path. A target outside the largest
    // board, for instance, is still accepted there as a pair of integers. The enum tests must come
    // before the casts below.
    if (!compact || !EnumIsDefined<ActionType>(type) || !EnumIsDefined<PlayerSlot>(slot) ||
        !EnumIsDefined<CardId>(card) || !CellOrInvalid(Coord{x, y}, WireJson::MaxBoardSize))
        return false;
    out = BattleAction{static_cast<ActionType>(type), static_cast<PlayerSlot>(slot), Coord{x, y},
                       static_cast<CardId>(card), arg};
    return true;
}

}  // namespace

bool WireJson::ParseAction(std::string_view text, BattleAction& out, std::string& reason) {
    // The quick path gives no reason when it fails, and does not touch `out`; the full parse below
    // either reads the action after all or says what is wrong with it.
    if (ReadCompactAction(text, out)) return true;
    const ParsedJson parsed = ParseJson(text);
    if (!parsed) {
        reason = "action: bad JSON: " + parsed.error;
        return false;
    }
    return Read(parsed.value, out, reason);
}

}  // namespace keelwright
