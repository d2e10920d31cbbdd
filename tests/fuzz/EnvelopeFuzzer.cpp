// Match messages: the envelope and every payload read strictly, and whatever reads writes out and
// reads back the same.
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "core/JsonParse.h"
#include "gameplay/WireJson.h"
#include "network/FleetMessage.h"
#include "network/MatchMessages.h"
#include "network/NetMessage.h"

using namespace keelwright;

namespace {

// Sends a record through text and back. The final check compares the two dumps rather than the two
// records, so T needs no equality operator, only its JSON conversions and a ReadPayload.
template <class T>
void RoundTrip(const T& record, const char* what) {
    const ParsedJson parsed = ParseJson(Json(record).dump());
    fuzz::Require(parsed.Ok(), what);
    // A fresh value, so a field the reader left out would show its default in the second dump
    // instead of being hidden by the first record.
    T again{};
    fuzz::Require(ReadPayload(parsed.value, again), what);
    fuzz::Require(Json(again).dump() == Json(record).dump(), what);
}

// A payload that does not read as T is no failure here. Only one that reads has to survive
// RoundTrip.
template <class T>
void Payload(const NetMessage& message, const char* what) {
    if (auto record = message.Read<T>()) RoundTrip(*record, what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fast decoding gives the document's verdict and values.
    std::optional<NetMessage> general;
    if (const ParsedJson document = ParseJson(fuzz::Text(data, size))) {
        NetMessage m;
        // An envelope with an empty type counts as refused, so `general` stays empty and Decode
        // has to refuse it too.
        if (ReadPayload(document.value, m) && !m.type.empty()) general = m;
    }
    const auto decoded = NetMessage::Decode(fuzz::Text(data, size));
    // The verdicts are compared first. When both are empty, `!decoded` ends the test before either
    // optional is dereferenced.
    fuzz::Require(decoded.has_value() == general.has_value() &&
                      (!decoded || (decoded->type == general->type && decoded->json == general->json &&
                                    decoded->seq == general->seq)),
                  "an envelope decodes as through the document");
    // As an envelope, with its payload read as every kind of message.
    if (auto message = NetMessage::Decode(fuzz::Text(data, size))) {
        auto again = NetMessage::Decode(message->Encode());
        fuzz::Require(again && again->type == message->type && again->json == message->json && again->seq == message->seq,
                      "an envelope reads back");
        // The message is tried as each payload type whatever its own type says, so one input can
        // exercise several readers.
        Payload<MatchRequest>(*message, "a match request reads back");
        Payload<MatchFoundPayload>(*message, "a match-found payload reads back");
        Payload<ErrorPayload>(*message, "an error payload reads back");
        Payload<FleetMessage>(*message, "a fleet message reads back");
        MatchSnapshot snapshot;
        std::string reason;
        (void)WireJson::Parse(message->json, snapshot, reason);
    }
    // As a payload on its own.
    const ParsedJson parsed = ParseJson(fuzz::Text(data, size));
    // Text that is not JSON ends here; the reads below need a parsed value.
    if (!parsed) return 0;
    MatchRequest request;
    if (ReadPayload(parsed.value, request)) RoundTrip(request, "a match request reads back");
    MatchFoundPayload found;
    if (ReadPayload(parsed.value, found)) RoundTrip(found, "a match-found payload reads back");
    ErrorPayload error;
    if (ReadPayload(parsed.value, error)) RoundTrip(error, "an error payload reads back");
    FleetMessage fleet;
    if (ReadPayload(parsed.value, fleet)) RoundTrip(fleet, "a fleet message reads back");
    NetMessage inner;
    (void)ReadPayload(parsed.value, inner);
    return 0;
}
