#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Coord.h"
#include "core/GameTypes.h"
#include "core/Json.h"
#include "core/JsonWriter.h"
#include "gameplay/BattleAction.h"
#include "gameplay/FleetLayout.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/ScanRecord.h"

namespace keelwright {

// The JSON forms of the battle records that travel between devices and the match server: keys in
// declaration order, enumerations as integers, Coord as {"x","y"}, grids as flat arrays indexed
// y * size + x, decks as CardId member names.
//
// Writing goes through to_json (so records nest in other messages); snapshots, written after every
// action, also have a one-pass writer. The server's records list their fields once (WireFields.h),
// and all three walk those lists. Reading is strict: a record
// with a missing key, a wrong type, a null, an undefined enumeration value, a coordinate, id or
// count out of range for its board, or an oversized list is refused as a whole, with the reason.
class WireJson {
public:
    static constexpr int32_t MaxBoardSize = 26;   // columns are shown as the letters A-Z
    static constexpr size_t MaxListLength = 4096;  // events, scans
    static constexpr size_t MaxFleetShips = 32;
    static constexpr size_t MaxTextBytes = 4u << 20;

    static bool Read(const Json& j, Coord& out, std::string& reason);
    static bool Read(const Json& j, ScanRecord& out, std::string& reason);
    static bool Read(const Json& j, BattleAction& out, std::string& reason);
    static bool Read(const Json& j, ShipPlacement& out, std::string& reason);
    static bool Read(const Json& j, FleetLayout& out, std::string& reason);
    static bool Read(const Json& j, VisibleShip& out, std::string& reason);
    static bool Read(const Json& j, VisibleEvent& out, std::string& reason);
    // Also checks every cell, ship, card and count against the snapshot's own board.
    static bool Read(const Json& j, MatchSnapshot& out, std::string& reason);

    // A deck as CardId member names; reading refuses unknown names and more than 22 entries.
    static Json WriteDeck(const std::vector<CardId>& deck);
    static bool ReadDeck(const Json& j, std::vector<CardId>& out, std::string& reason);

    // The snapshot's text in one pass, the same bytes as Json(snapshot).dump(); Write also serves a
    // quoted writer, which puts the text escaped inside a message envelope.
    static std::string Text(const MatchSnapshot& snapshot);
    static void Write(JsonWriter& w, const MatchSnapshot& snapshot);
    // Parses and reads a snapshot text; never throws.
    static bool Parse(std::string_view text, MatchSnapshot& out, std::string& reason);
    // Parses and reads an action text, as ParseJson and Read do: the compact text clients write is
    // read straight from its characters, any other through the document, so every refusal and its
    // reason are the general reader's.
    static bool ParseAction(std::string_view text, BattleAction& out, std::string& reason);
};

void to_json(Json& j, const Coord& c);
void to_json(Json& j, const ScanRecord& s);
void to_json(Json& j, const BattleAction& a);
void to_json(Json& j, const VisibleShip& s);
void to_json(Json& j, const VisibleEvent& e);
void to_json(Json& j, const MatchSnapshot& s);

}  // namespace keelwright
