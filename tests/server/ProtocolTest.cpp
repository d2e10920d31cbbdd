/*
 * Pins down the JSON form of the network messages and how strictly it is read back. A message is
 * an envelope whose payload travels as JSON text inside a string, so decoding happens in two
 * steps: Decode checks the envelope, then Read checks the payload against the requested type.
 * Either step yields nothing at all when one field is wrong, never a partly filled message.
 */
#include <gtest/gtest.h>

#include "network/FleetMessage.h"
#include "network/MatchMessages.h"
#include "network/NetMessage.h"

using namespace keelwright;

TEST(NetMessage, EncodesPayloadAsEscapedTextWithKeysInOrder) {
    const auto m = NetMessage::Make(NetMessage::Error, ErrorPayload{"Request rejected"});
    // The payload's own quotes are escaped because it is a string value here, not a nested object.
    EXPECT_EQ(m.Encode(), R"({"type":"error","json":"{\"message\":\"Request rejected\"}","seq":0})");
    const auto back = NetMessage::Decode(m.Encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Read<ErrorPayload>()->message, "Request rejected");
    EXPECT_EQ(NetMessage::Make(NetMessage::Ready).Encode(), R"({"type":"ready","json":"","seq":0})");
}

TEST(NetMessage, RefusesHostileEnvelopesAsAWhole) {
    // 4294967296 is 2^32, which cut down to 32 bits would pass as 0; it has to be refused, not
    // wrapped.
    const char* bad[] = {
        "",
        "not json",
        "{}",
        R"({"type":""})",
        R"({"type":null})",
        R"({"type":5})",
        R"(["type","ready"])",
        R"({"type":"ready","seq":1.5})",
        R"({"type":"ready","seq":4294967296})",
        R"({"type":"ready","seq":"1"})",
        R"({"type":"ready","json":{"nested":true}})",
        R"({"type":"ready")",
    };
    for (const char* text : bad) EXPECT_FALSE(NetMessage::Decode(text)) << text;
    // Unknown keys are ignored, whatever their value, and a missing payload is allowed.
    const auto ok = NetMessage::Decode(R"({"type":"ready","unknown":[1,2],"seq":-3})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->seq, -3);
}

TEST(MatchRequest, ReadsStrictlyAndLeavesAnAbsentTokenOut) {
    // The empty third value is the token, whose key must be absent from the text below rather than
    // present and empty.
    MatchRequest r{"Ann", "key", "", 120, 1, 1, 3};
    EXPECT_EQ(Json(r).dump(),
              R"({"playerName":"Ann","profileKey":"key","trophies":120,"mode":1,"type":1,"protocol":3})");
    const auto good = NetMessage::Make(NetMessage::QueueJoin, r).Read<MatchRequest>();
    ASSERT_TRUE(good);
    EXPECT_EQ(good->trophies, 120);
    EXPECT_EQ(good->mode, 1);

    // 2147483648 is one more than a signed 32-bit integer holds, and 3.0 is refused because JSON
    // reads it as a floating-point number despite its whole value.
    const char* bad[] = {
        R"({"playerName":7})",
        R"({"trophies":null})",
        R"({"trophies":"100"})",
        R"({"mode":2147483648})",
        R"({"protocol":3.0})",
        R"({"idToken":["a"]})",
        R"("text")",
    };
    for (const char* json : bad) {
        // Built by hand, since Make would only produce well-formed payloads.
        NetMessage m{"queue_join", json, 0};
        EXPECT_FALSE(m.Read<MatchRequest>()) << json;
    }
}

TEST(MatchFoundPayload, DefaultsTheOpponentColour) {
    NetMessage m{"match_found", R"({"sessionId":"s1","slot":1})", 0};
    const auto p = m.Read<MatchFoundPayload>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->opponentColorHex, "#FF816A");
    EXPECT_EQ(p->slot, 1);
}

TEST(FleetMessage, NeedsALayoutWithAShipListAndWellFormedShips) {
    FleetMessage f;
    f.layout.ships = {{"patrol", 1, 2, false}};
    f.deck = {"Radar", "Shield"};
    const auto back = NetMessage::Make(NetMessage::Fleet, f).Read<FleetMessage>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->layout, f.layout);
    EXPECT_EQ(back->deck, f.deck);

    // The first three lack a layout, lack the ship list, or give an object in its place. In the
    // others a single ship field or the deck has the wrong type, such as 1 for a boolean, and that
    // refuses the whole fleet.
    const char* bad[] = {
        R"({})",
        R"({"layout":{}})",
        R"({"layout":{"ships":{}}})",
        R"({"layout":{"ships":[{"defId":"patrol","x":"1"}]}})",
        R"({"layout":{"ships":[{"defId":"patrol","horizontal":1}]}})",
        R"({"layout":{"ships":[7]}})",
        R"({"layout":{"ships":[{"defId":"patrol","x":0,"y":0,"horizontal":true}]},"deck":[null]})",
        R"({"layout":{"ships":[]},"deck":"Radar"})",
        R"({"layout":{"ships":[]},"deck":[1]})",
    };
    for (const char* json : bad) {
        NetMessage m{"fleet", json, 0};
        EXPECT_FALSE(m.Read<FleetMessage>()) << json;
    }
}

