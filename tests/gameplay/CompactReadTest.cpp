#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/JsonParse.h"
#include "gameplay/WireJson.h"
#include "network/NetMessage.h"
#include "network/StrictJson.h"

using namespace keelwright;

namespace {

// Every text one edit away from each of `texts`: each character dropped or replaced by one that
// matters to JSON, a digit or a space put before it, plus the texts themselves.
std::set<std::string> Mutations(std::initializer_list<std::string> texts) {
    const std::string replacements = R"(09-.e" },\a)";
    std::set<std::string> out;
    for (const std::string& text : texts) {
        out.insert(text);
        for (size_t i = 0; i <= text.size(); ++i) {
            for (char c : {'9', ' '}) out.insert(text.substr(0, i) + c + text.substr(i));
            if (i == text.size()) break;
            out.insert(text.substr(0, i) + text.substr(i + 1));
            for (char c : replacements) out.insert(text.substr(0, i) + c + text.substr(i + 1));
        }
        out.insert(text + "\x01");
        out.insert(text.substr(0, text.size() / 2) + "\xc3\xa9" + text.substr(text.size() / 2));
    }
    return out;
}

bool Same(const BattleAction& a, const BattleAction& b) {
    return a.type == b.type && a.slot == b.slot && a.target == b.target && a.card == b.card && a.arg == b.arg;
}

// The fast reading of an action gives the document's verdict, values and reason on every text near
// the ones clients send: in range or not, defaulted fields left out, numbers long or fractional.
TEST(CompactRead, ActionsReadAsThroughTheDocument) {
    const auto texts = Mutations({
        Json(BattleAction::Fire(PlayerSlot::Two, {7, 3})).dump(),
        Json(BattleAction::Play(PlayerSlot::One, CardId::Radar, Coord::Invalid, -4)).dump(),
        Json(BattleAction::Emote(PlayerSlot::Two, 123456789)).dump(),
        R"({"type":9,"slot":2,"target":{"x":26,"y":-2},"card":99,"arg":1234567890})",
        R"({"type":1,"slot":0,"target":{"x":0,"y":10}})",
    });
    int fast = 0;
    for (const std::string& text : texts) {
        BattleAction general, quick;
        general.arg = quick.arg = 77;  // what a refusal must leave alone
        std::string generalReason, quickReason;
        const ParsedJson parsed = ParseJson(text);
        const bool generalOk = parsed ? WireJson::Read(parsed.value, general, generalReason) : false;
        const bool quickOk = WireJson::ParseAction(text, quick, quickReason);
        ASSERT_EQ(quickOk, generalOk) << text;
        EXPECT_TRUE(Same(quick, general)) << text;
        if (parsed) EXPECT_EQ(quickReason, generalReason) << text;
        else EXPECT_FALSE(quickReason.empty()) << text;
        if (generalOk && text.find(' ') == std::string::npos && text.find("\"arg\"") != std::string::npos) ++fast;
    }
    EXPECT_GT(texts.size(), 2000u);
    EXPECT_GT(fast, 100);
}

// The same for the envelope every message travels in.
TEST(CompactRead, EnvelopesDecodeAsThroughTheDocument) {
    const auto texts = Mutations({
        NetMessage{"action", Json(BattleAction::Fire(PlayerSlot::Two, {7, 3})).dump(), 12}.Encode(),
        NetMessage{"fleet", R"({"deck":["Radar"],"name":"a \\ b \" c"})", 999999999}.Encode(),
    });
    for (const std::string& text : texts) {
        std::optional<NetMessage> general;
        if (const auto j = StrictJson::Parse(text)) {
            NetMessage m;
            if (ReadPayload(*j, m) && !m.type.empty()) general = m;
        }
        const auto quick = NetMessage::Decode(text);
        ASSERT_EQ(quick.has_value(), general.has_value()) << text;
        if (quick) {
            EXPECT_EQ(quick->type, general->type) << text;
            EXPECT_EQ(quick->json, general->json) << text;
            EXPECT_EQ(quick->seq, general->seq) << text;
        }
    }
    EXPECT_GT(texts.size(), 1500u);
}

}  // namespace
