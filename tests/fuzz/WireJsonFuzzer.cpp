// The battle records on the wire: snapshots, actions and fleet layouts read strictly, and whatever
// reads writes out and reads back the same.
#include <string>

#include "FuzzSupport.h"
#include "core/JsonParse.h"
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
    Record<FleetLayout>(parsed.value, "a fleet layout reads back");
    Record<ShipPlacement>(parsed.value, "a ship placement reads back");
    Record<ScanRecord>(parsed.value, "a scan reads back");
    Record<VisibleEvent>(parsed.value, "an event reads back");
    std::vector<CardId> deck;
    (void)WireJson::ReadDeck(parsed.value, deck, reason);
    return 0;
}
