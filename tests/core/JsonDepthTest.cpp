// Every reader of outside JSON refuses hostile nesting as corrupt input instead of building (and
// later copying or destroying) a tree deep enough to overflow the stack.
#include <gtest/gtest.h>

#include <string>

#include "content/ContentCatalogJson.h"
#include "gameplay/MatchSnapshot.h"
#include "gameplay/WireJson.h"
#include "network/MatchMessages.h"
#include "network/NetMessage.h"
#include "profile/SaveData.h"

namespace keelwright {
namespace {

// A value nested `depth` lists deep.
std::string Deep(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

TEST(JsonDepthTest, EveryReaderRefusesHostileNesting) {
    const std::string hostile = Deep(50'000);
    std::string error;

    SaveData save;
    EXPECT_FALSE(SaveData::TryParse(R"({"coins":)" + hostile + R"(,"gems":5})", save, error));
    EXPECT_EQ(error, "nested deeper than 64 levels");

    ContentCatalog catalogue;
    EXPECT_FALSE(ContentCatalogJson::TryParse(R"({"cards":)" + hostile + R"(,"skins":[]})", catalogue, error));
    EXPECT_EQ(error, "nested deeper than 64 levels");

    MatchSnapshot snapshot;
    EXPECT_FALSE(WireJson::Parse(R"({"turn":)" + hostile + "}", snapshot, error));
    EXPECT_EQ(error, "snapshot: bad JSON: nested deeper than 64 levels");

    EXPECT_FALSE(NetMessage::Decode(R"({"type":"error","extra":)" + hostile + "}"));
    const NetMessage payload{"error", R"({"message":"x","extra":)" + hostile + "}", 0};
    EXPECT_FALSE(payload.Read<ErrorPayload>());

    // Ordinary nesting still reads.
    const NetMessage fine{"error", R"({"message":"x","extra":)" + Deep(10) + "}", 0};
    ASSERT_TRUE(fine.Read<ErrorPayload>());
    EXPECT_EQ(fine.Read<ErrorPayload>()->message, "x");
}

}  // namespace
}  // namespace keelwright
