// The battle records on the wire: snapshots, actions and fleet layouts read strictly, and whatever
// reads writes out and reads back the same.
#include <string>

#include "FuzzSupport.h"
#include "core/JsonParse.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/WireJson.h"

using namespace keelwright;

namespace {

template <class T>
void Record(const Json& json, const char* what) {
    T record{};
    std::string reason;
    if (!WireJson::Read(json, record, reason)) {
        fuzz::Require(!reason.empty(), "a refused record names its reason");
        return;
    }
    Json written;
    to_json(written, record);
    T again{};
    fuzz::Require(WireJson::Read(ParseJson(written.dump()).value, again, reason), what);
    Json rewritten;
    to_json(rewritten, again);
    fuzz::Require(rewritten == written, what);
}

// An Extreme battle under way, every card in both hands: what the wire lets through reaches rules
// like these.
BattleEngine& Battle() {
    static const FleetLayout rows{{{"dreadnought", 0, 0, true},
                                   {"battleship", 0, 2, true},
                                   {"cruiser", 0, 4, true},
                                   {"submarine", 0, 6, true},
                                   {"destroyer", 0, 8, true},
                                   {"patrol", 8, 9, true}}};
    static std::unique_ptr<BattleEngine> engine;
    BattleConfig config;
    config.mode = GameMode::Extreme;
    config.expandedCards = true;
    config.allCardsBoth = true;
    config.startEnergy = 20;
    engine = std::make_unique<BattleEngine>(config);
    fuzz::Require(engine->SubmitFleet(PlayerSlot::One, rows) && engine->SubmitFleet(PlayerSlot::Two, rows),
                  "the fixed fleets are accepted");
    engine->Begin(PlayerSlot::One);
    return *engine;
}

// The rules take a well-formed action or fleet from the wire without reading past a board, a
// refusal changes nothing, and what either side is then shown still reads back.
void ApplyToABattle(const Json& json) {
    std::string reason;
    BattleAction action;
    if (WireJson::Read(json, action, reason)) {
        BattleEngine& engine = Battle();
        const size_t events = engine.History().size();
        const ActionResult result = engine.Apply(action);
        fuzz::Require(result.ok || engine.History().size() == events, "a refused action changes nothing");
        for (PlayerSlot slot : {PlayerSlot::One, PlayerSlot::Two}) {
            const MatchSnapshot shown = MatchSnapshot::Capture(engine, slot, 30.0f, 0);
            MatchSnapshot again;
            fuzz::Require(WireJson::Parse(WireJson::Text(shown), again, reason), "a battle's snapshot reads back");
        }
    }
    FleetLayout fleet;
    if (WireJson::Read(json, fleet, reason)) {
        BattleConfig config;
        BattleEngine placing(config);
        (void)placing.SubmitFleet(PlayerSlot::Two, fleet);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MatchSnapshot snapshot;
    std::string reason;
    if (WireJson::Parse(fuzz::Text(data, size), snapshot, reason)) {
        MatchSnapshot again;
        fuzz::Require(WireJson::Parse(WireJson::Text(snapshot), again, reason), "a snapshot reads back");
        fuzz::Require(WireJson::Text(again) == WireJson::Text(snapshot), "a snapshot reads back the same");
        fuzz::Require(WireJson::Text(snapshot) == Json(snapshot).dump(), "a snapshot writes as its document");
    }
    // The fast reading of an action gives the document's verdict, values and reason.
    BattleAction quick, general;
    std::string quickReason, generalReason;
    const bool quickOk = WireJson::ParseAction(fuzz::Text(data, size), quick, quickReason);
    const ParsedJson parsed = ParseJson(fuzz::Text(data, size));
    const bool generalOk = parsed && WireJson::Read(parsed.value, general, generalReason);
    fuzz::Require(quickOk == generalOk && Json(quick) == Json(general), "an action reads as through the document");
    fuzz::Require(!parsed || quickReason == generalReason, "a refused action names the document's reason");
    if (!parsed) return 0;
    Record<BattleAction>(parsed.value, "an action reads back");
    ApplyToABattle(parsed.value);
    Record<FleetLayout>(parsed.value, "a fleet layout reads back");
    Record<ShipPlacement>(parsed.value, "a ship placement reads back");
    Record<ScanRecord>(parsed.value, "a scan reads back");
    Record<VisibleEvent>(parsed.value, "an event reads back");
    std::vector<CardId> deck;
    (void)WireJson::ReadDeck(parsed.value, deck, reason);
    return 0;
}
