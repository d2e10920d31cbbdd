/*
 * Checks the built-in content catalogue, its JSON form and the ContentDatabase lookups that sit on
 * top of both. The plain tests mostly build a catalogue directly and pin its order, values and
 * rock layouts; the fixture tests write a resource file to a temporary folder, load it and query
 * the result. The database is static and shared by the whole process, so a test that reads it
 * first calls Load or LoadFromText, and the fixture reloads it afterwards. Expected values are
 * literals, so an intended change to the content must be made here too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "content/ContentCatalogJson.h"
#include "content/ContentDatabase.h"
#include "content/DefaultContent.h"
#include "core/Log.h"

using namespace keelwright;

namespace {

// Reduces a list to its ids, so that one comparison covers content, order and length. A null entry
// becomes "<null>" instead of being dereferenced, which lets a test assert that a null keeps its
// place.
template <class T>
std::vector<std::string> Ids(const std::vector<std::shared_ptr<T>>& list) {
    std::vector<std::string> ids;
    for (const auto& r : list) ids.push_back(r ? r->id : "<null>");
    return ids;
}

// Collects log lines for the lifetime of the guard.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // The sink captures this object's address, so the guard must stay where it was built while
        // it is installed. Each message is copied into a string because a view does not own its
        // text.
        Log::SetSink([this](LogLevel, std::string_view m) { lines.emplace_back(m); });
    }
    // Replaces the capturing sink before the object it points to is gone. A sink set earlier is
    // not put back, so guards should not overlap.
    ~LogCapture() { Log::SetSink({}); }
    bool Contains(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Gives each test an empty resource folder and points KEELWRIGHT_RESOURCES at it. SetUp does not
// load anything: a test writes its file, if it needs one, and then calls Load itself.
class ContentDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps the fixture's tests apart when they run in parallel processes.
        // GoogleTest's seed is 0 unless shuffling is on, so a later run can get the same path;
        // leftovers are therefore removed before the folder is made. Removing a path that does not
        // exist is not an error.
        _folder = std::filesystem::temp_directory_path() /
                  ("kw_content_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(_folder);
        std::filesystem::create_directories(_folder / "KeelWright");
        // The final 1 overwrites a value inherited from the environment.
        setenv("KEELWRIGHT_RESOURCES", _folder.c_str(), 1);
    }
    void TearDown() override {
        // Order matters: the variable and folder go first, so that the closing Load no longer
        // finds this test's catalogue and later tests do not inherit it.
        unsetenv("KEELWRIGHT_RESOURCES");
        std::filesystem::remove_all(_folder);
        ContentDatabase::Load();
    }
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the caller's next Load. Opening truncates the file, which lets one test write several
    // resources in turn.
    void WriteResource(const std::string& text) {
        std::ofstream(_folder / "KeelWright" / "ContentCatalog.json") << text;
    }
    std::filesystem::path _folder;
};

}  // namespace

TEST(DefaultContentTest, BuildHasEveryListInOrder) {
    const ContentCatalog c = DefaultContent::Build();
    ASSERT_EQ(c.cards.size(), 22u);
    // A card's enum value is also its index. The next test relies on this when it indexes cards
    // with a cast CardId.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(static_cast<int>(c.cards[static_cast<size_t>(i)]->id), i);
    EXPECT_EQ(Ids(c.skins), (std::vector<std::string>{"classic_navy", "pirate_fleet", "cyberpunk", "magma",
                                                       "ghost_fleet", "blackwake", "trident_guard"}));
    EXPECT_EQ(Ids(c.arenas),
              (std::vector<std::string>{"lagoon", "frozen_sea", "volcanic", "sunken_ruins", "storm_cove",
                                        "neon_harbor", "sapphire_pass", "cinder_rift", "blackwake_bay",
                                        "trident_deep"}));
    EXPECT_EQ(Ids(c.emotes),
              (std::vector<std::string>{"gg", "nice", "oops", "wow", "laugh", "cool", "angry", "cry"}));
    EXPECT_EQ(Ids(c.chests), (std::vector<std::string>{"wooden", "silver", "golden"}));
    EXPECT_EQ(Ids(c.bundles), (std::vector<std::string>{"coins_s", "coins_m", "coins_l"}));
    EXPECT_EQ(Ids(c.islands),
              (std::vector<std::string>{"palm_cove", "frostbite_fjord", "ember_atoll", "sunken_ruins", "storm_cove",
                                        "neon_harbor", "blackwake_reach", "trident_trench"}));
    for (const auto& island : c.islands) {
        // Stops the test on a wrong count, because both nodes are indexed next. The second node of
        // each island is the boss.
        ASSERT_EQ(island->nodes.size(), 2u);
        EXPECT_FALSE(island->nodes[0].isBoss);
        EXPECT_TRUE(island->nodes[1].isBoss);
        EXPECT_TRUE(island->nodes[1].extendedFleet);
    }
    // Indices 0 to 5, lagoon to neon_harbor, must have the flag off; from sapphire_pass at 6
    // onwards it must be on.
    for (size_t i = 0; i < c.arenas.size(); ++i) EXPECT_EQ(c.arenas[i]->tintArtwork, i >= 6) << c.arenas[i]->id;
}

// Samples records by position, so it depends on the order pinned above: skins[2] is cyberpunk,
// islands[5] is neon_harbor and islands[7] is trident_trench. Inserting an entry in the middle of
// a list shifts these indices.
TEST(DefaultContentTest, RecordsCarryTheShippedValues) {
    const ContentCatalog c = DefaultContent::Build();
    const CardDef& burn = *c.cards[static_cast<size_t>(CardId::BurnOcean)];
    EXPECT_EQ(burn.displayName, "Burn the Ocean");
    EXPECT_EQ(burn.description, "Ignite a 2 \u00D7 2 area. Fire reaches every open tile and ends your turn.");
    EXPECT_EQ(c.cards[static_cast<size_t>(CardId::Armageddon)]->coinPrice, 1600);
    EXPECT_EQ(c.cards[static_cast<size_t>(CardId::Radar)]->accent, Color::FromHex("#38D6FF"));
    EXPECT_EQ(c.cards[static_cast<size_t>(CardId::Radar)]->Key(), "Radar");

    const ShipSkinDef& cyber = *c.skins[2];
    EXPECT_EQ(cyber.currency, CurrencyType::Gems);
    EXPECT_EQ(cyber.price, 150);
    EXPECT_EQ(cyber.style, ShipStyle::Cyber);
    EXPECT_EQ(cyber.glow, Color::FromHex("#FF3DCB"));

    const ArenaDef& volcanic = *c.arenas[2];
    EXPECT_EQ(volcanic.cellDark, Color(0.0f, 0.0f, 0.0f, 0.25f));
    const ArenaDef& lagoon = *c.arenas[0];
    EXPECT_EQ(lagoon.cellDark, Color(0.0f, 0.1f, 0.3f, 0.12f));
    EXPECT_EQ(lagoon.gridLine, Color(1.0f, 1.0f, 1.0f, 0.28f));

    const ChestDef& golden = *c.chests[2];
    EXPECT_EQ(golden.unlockSeconds, 7200);
    EXPECT_EQ(golden.gemMin, 3);
    EXPECT_EQ(golden.gemMax, 15);

    const auto& neon2 = c.islands[5]->nodes[1];
    EXPECT_EQ(neon2.rewardCoins, 500);
    EXPECT_EQ(neon2.rewardGems, 50);
    EXPECT_EQ(neon2.rewardXp, 250);
    const auto& trident2 = c.islands[7]->nodes[1];
    EXPECT_EQ(trident2.rewardXp, 425);
    EXPECT_EQ(trident2.unlockKind, CosmeticKind::Arena);
    // The unlock is held as text and has to match an existing id, here the last arena in the list.
    EXPECT_EQ(trident2.unlockId, "trident_deep");
    EXPECT_EQ(trident2.specialCard, CardId::Armageddon);
    const auto& palm2 = c.islands[0]->nodes[1];
    EXPECT_EQ(palm2.rewardCoins, 220);
    EXPECT_TRUE(palm2.hasUnlock);
    EXPECT_EQ(palm2.unlockId, "Smoke");
}

// Both additions must be repeatable. On a complete catalogue they change nothing, and comparing
// the JSON catches a changed field as well as an extra entry.
TEST(DefaultContentTest, AdditionsAreGuarded) {
    ContentCatalog c = DefaultContent::Build();
    const Json before = ContentCatalogJson::ToJson(c);
    DefaultContent::AddNewTactics(c);
    DefaultContent::AddExpansion(c);
    EXPECT_EQ(ContentCatalogJson::ToJson(c), before);

    ContentCatalog lacking = DefaultContent::Build();
    // With one card removed, only the gap is filled: 21 cards become 22 again, while skins stay at
    // 7 and islands at 8 instead of gaining duplicates.
    lacking.cards.erase(lacking.cards.begin() + 16);
    DefaultContent::AddNewTactics(lacking);
    DefaultContent::AddExpansion(lacking);
    ASSERT_EQ(lacking.cards.size(), 22u);
    EXPECT_EQ(lacking.cards.back()->id, CardId::Armageddon);
    EXPECT_EQ(lacking.skins.size(), 7u);
    EXPECT_EQ(lacking.islands.size(), 8u);
}

TEST(DefaultContentTest, LayoutsHaveTheirRockCounts) {
    const ContentCatalog c = DefaultContent::Build();
    const std::vector<std::pair<std::string, size_t>> expected{
        {"palm_1", 5},  {"fjord_1", 12}, {"ember_1", 12},     {"ruins_1", 12},
        {"storm_1", 12}, {"neon_1", 8},   {"blackwake_1", 7}, {"trident_1", 7}};
    for (const auto& [id, count] : expected) {
        // Points into the catalogue's own node lists, so it is valid only while c is alive and
        // unchanged. It stays null if the id is not found, hence the assertion before it is used.
        const CampaignNodeDef* node = nullptr;
        for (const auto& island : c.islands)
            for (const auto& n : island->nodes)
                if (n.id == id) node = &n;
        ASSERT_NE(node, nullptr) << id;
        EXPECT_EQ(node->Rocks().size(), count) << id;
    }
}

TEST(ContentRecordTest, ModifierSummaries) {
    ContentDatabase::Load();
    EXPECT_EQ(ContentDatabase::Node("neon_2")->ModifierSummary(),
              "Extreme Cards  \u2022  8 rocks  \u2022  Bonus gunboat  \u2022  3 hidden mines  \u2022  Enemy +2 energy"
              "  \u2022  15s turns");
    EXPECT_EQ(ContentDatabase::Node("trident_2")->ModifierSummary(),
              "Extreme Cards  \u2022  7 rocks  \u2022  Bonus gunboat  \u2022  2 hidden mines  \u2022  Enemy +4 energy"
              "  \u2022  Start with 9 energy");
    EXPECT_EQ(ContentDatabase::Node("storm_1")->ModifierSummary(), "Classic  \u2022  12 rocks  \u2022  12s turns");
    // A default node shows that the summary names only what departs from the plain rules: no
    // rocks, energy change or turn limit leaves just "Classic".
    CampaignNodeDef plain;
    EXPECT_TRUE(plain.Rocks().empty());
    EXPECT_EQ(plain.ModifierSummary(), "Classic");
    plain.playerEnergyPenalty = 2;
    plain.turnSeconds = 12.5f;
    // Each '#' is a rock, so these two rows give the "2 rocks" in the text and the coordinates
    // (0,0) and (1,1). The 12.5 seconds keep their fraction, whereas whole values above print as
    // "15s" and "12s".
    plain.layout = {"#.", ".#"};
    EXPECT_EQ(plain.ModifierSummary(), "Classic  \u2022  2 rocks  \u2022  You -2 energy  \u2022  12.5s turns");
    EXPECT_EQ(plain.Rocks(), (std::vector<Coord>{{0, 0}, {1, 1}}));
}

TEST(ContentRecordTest, SmallRules) {
    // The price is one gem per started 600 seconds, with a minimum of one: 600 costs 1, 601 rounds
    // up to 2 and 7200 costs 12. Zero and negative times still cost 1.
    for (const auto& [seconds, gems] : std::vector<std::pair<int64_t, int>>{
             {0, 1}, {600, 1}, {601, 2}, {1800, 3}, {7200, 12}, {-5, 1}})
        EXPECT_EQ(ChestDef::SkipCostGems(seconds), gems) << seconds;

    ShipSkinDef skin;
    // The five slots serve arguments 2 to 6, at index argument minus 2: 2 reads "art/0" and 6
    // reads "art/4". Arguments 1 and 7 fall outside and give null.
    for (int i = 0; i < 5; ++i) skin.customShipSprites[static_cast<size_t>(i)] = "art/" + std::to_string(i);
    EXPECT_EQ(skin.CustomFor(1), nullptr);
    ASSERT_NE(skin.CustomFor(2), nullptr);
    EXPECT_EQ(*skin.CustomFor(2), "art/0");
    EXPECT_EQ(*skin.CustomFor(6), "art/4");
    EXPECT_EQ(skin.CustomFor(7), nullptr);
    // An empty path counts as no sprite, so clearing slot 1 makes argument 3 return null.
    skin.customShipSprites[1].clear();
    EXPECT_EQ(skin.CustomFor(3), nullptr);

    ContentDatabase::Load();
    // Vector equality includes order: the rocks are expected by rising second coordinate, then by
    // the first.
    EXPECT_EQ(ContentDatabase::Arena("trident_deep")->PracticeRocks(),
              (std::vector<Coord>{{2, 2}, {5, 2}, {7, 3}, {4, 4}, {2, 7}, {7, 7}}));
    EXPECT_EQ(ContentDatabase::Arena("cinder_rift")->PracticeRocks().front(), Coord(3, 3));
    EXPECT_TRUE(ContentDatabase::Arena("lagoon")->PracticeRocks().empty());

    // Hex pairs are divided by 255, so 80 is 128/255, and alpha becomes 1. The bad strings below
    // lack the '#', are too short, contain non-hex letters or end in a space.
    EXPECT_EQ(Color::FromHex("#FF8000"), Color(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
    for (const char* bad : {"", "FF8000", "#FF80", "#GG8000", "#FF8000 "}) EXPECT_EQ(Color::FromHex(bad), Color::Clear());
}

// No resource is written, so the built-in catalogue is in use. A missing id gives the first skin,
// arena or chest, but null for an emote, node or island, so callers of those must check.
TEST_F(ContentDatabaseTest, LookupsAndFallbacks) {
    ContentDatabase::Load();
    ASSERT_EQ(ContentDatabase::Cards().size(), 22u);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(static_cast<int>(ContentDatabase::Cards()[static_cast<size_t>(i)]->id), i);
    EXPECT_EQ(ContentDatabase::Skin("no_such_skin")->id, "classic_navy");
    EXPECT_EQ(ContentDatabase::Skin(std::nullopt)->id, "classic_navy");
    EXPECT_EQ(ContentDatabase::Arena(std::nullopt)->id, "lagoon");
    EXPECT_EQ(ContentDatabase::Chest(std::nullopt)->id, "wooden");
    EXPECT_EQ(ContentDatabase::Chest("golden")->id, "golden");
    EXPECT_EQ(ContentDatabase::Emote(std::nullopt), nullptr);
    EXPECT_EQ(ContentDatabase::Emote("nope"), nullptr);
    EXPECT_EQ(ContentDatabase::Emote("cool")->bubbleText, "Too easy.");
    EXPECT_EQ(ContentDatabase::Node(std::nullopt), nullptr);
    EXPECT_EQ(ContentDatabase::IslandOfNode(std::nullopt), nullptr);
    EXPECT_EQ(ContentDatabase::IslandOfNode("fjord_2")->id, "frostbite_fjord");
    EXPECT_EQ(ContentDatabase::Card(CardId::Ironclad)->displayName, "Ironclad");
    EXPECT_EQ(ContentDatabase::ParseCard("Smoke"), CardId::Smoke);
    // Card names must match exactly, including case.
    EXPECT_EQ(ContentDatabase::ParseCard("smoke"), std::nullopt);
    EXPECT_EQ(ContentDatabase::ParseCard(""), std::nullopt);
}

// A resource need not be complete: its own entries come first and the later additions are
// appended. Lists it leaves out hold just the additions, if there are any, and not the whole
// built-in set.
TEST_F(ContentDatabaseTest, PackedCatalogueIsCopiedAndCompleted) {
    ContentCatalog packed;
    DefaultContent::Card(packed, CardId::Radar, "Radar Mk II", "Scan.", Rarity::Common, "#FFFFFF", 0, true);
    DefaultContent::Skin(packed, "sunset", "Sunset", "Warm.", Rarity::Rare, CurrencyType::Coins, 10, true,
                         ShipStyle::Navy, FxStyle::Standard, "#FF0000", "#00FF00", "#0000FF", "#FFFFFF");
    // The null has to survive writing, reading and the additions without moving, and the lookups
    // have to step over it.
    packed.skins.push_back(nullptr);
    WriteResource(ContentCatalogJson::ToJson(packed).dump());
    ContentDatabase::Load();
    EXPECT_EQ(ContentDatabase::Card(CardId::Radar)->displayName, "Radar Mk II");
    EXPECT_EQ(ContentDatabase::Cards().size(), 12u);  // its own card and the 11 later additions
    // Sonar is neither in the pack nor among the additions, and a card lookup has no first-entry
    // fallback.
    EXPECT_EQ(ContentDatabase::Card(CardId::Sonar), nullptr);
    EXPECT_EQ(Ids(ContentDatabase::Skins()), (std::vector<std::string>{"sunset", "<null>", "blackwake", "trident_guard"}));
    EXPECT_EQ(ContentDatabase::Skin("missing")->id, "sunset");
    EXPECT_EQ(ContentDatabase::Chest("wooden"), nullptr);  // the pack has no chests
    EXPECT_EQ(ContentDatabase::Islands().size(), 2u);     // the campaign additions
    EXPECT_EQ(ContentDatabase::Arenas().size(), 4u);

    // The override is copied: changing it afterwards changes nothing in use.
    ContentDatabase::Load(&packed);
    // The record is reached through a pointer, so copying just the list would leave it shared and
    // this change would show in the lookup below.
    packed.cards[0]->displayName = "changed";
    EXPECT_EQ(ContentDatabase::Card(CardId::Radar)->displayName, "Radar Mk II");
}

TEST_F(ContentDatabaseTest, UnusableResourcesFallBackToBuiltIn) {
    // Each case pairs a resource with text the log must contain; an empty string means nothing may
    // be logged. Field errors give the full path with indices, such as skins[0].price. Card ids
    // run from 0 to 21, so 99 is refused.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{\"cards\":[],\"skins\":[{\"id\":\"x\"}]}", ""},  // no cards: ignored entirely, not an error
        {"{\"cards\":[{\"id\":0}", "malformed"},
        {"[1,2,3]", "malformed"},
        {"{\"cards\":[{\"id\":99}]}", "cards[0].id"},
        {"{\"cards\":[{\"id\":0,\"coinPrice\":\"cheap\"}]}", "cards[0].coinPrice"},
        {"{\"cards\":[{\"id\":0}],\"skins\":[{\"hull\":\"grey\",\"price\":true}]}", "skins[0].price"},
        {"{\"cards\":[{\"id\":0}],\"islands\":[{\"nodes\":[{\"layout\":[1]}]}]}", "islands[0].nodes[0].layout"},
    };
    for (const auto& [text, logged] : cases) {
        // Created inside the loop before Load, so each case sees only its own messages and the
        // guard is gone before the next one is installed.
        LogCapture log;
        WriteResource(text);
        ContentDatabase::Load();
        EXPECT_EQ(ContentDatabase::Skins().size(), 7u) << text;
        EXPECT_EQ(ContentDatabase::Card(CardId::Radar)->displayName, "Radar") << text;
        if (logged.empty())
            EXPECT_TRUE(log.lines.empty()) << text;
        else
            EXPECT_TRUE(log.Contains(logged)) << text << " -> " << (log.lines.empty() ? "" : log.lines[0]);
    }
    LogCapture log;
    EXPECT_FALSE(ContentDatabase::LoadFromText("not json"));
    EXPECT_TRUE(log.Contains("[Content] malformed catalogue resource"));
    // The failed call must leave a usable catalogue: the seven built-in skins are still there.
    EXPECT_EQ(ContentDatabase::Skins().size(), 7u);
}

TEST_F(ContentDatabaseTest, ResourceTextReadsNullsNamesAndColourForms) {
    // Covers the looser forms the reader accepts: a card id by name instead of number, a null
    // string, colours as hex text, array or object, and a null node. The sixth sprite is one more
    // than CustomFor can address and must not make the parse fail.
    const char* text = R"({"cards":[{"id":"Sonar","displayName":null,"rarity":"Epic","accent":"#FF0000"}],
        "skins":[{"id":"s","hull":[1,0,0],"deck":{"g":0.5},"customShipSprites":["a",null,"c","d","e","f"]}],
        "islands":[{"id":"i","mapPos":{"x":0.1},"nodes":[null,{"id":"n","turnSeconds":9}]}]})";
    ASSERT_TRUE(ContentDatabase::LoadFromText(text));
    const CardDef* sonar = ContentDatabase::Card(CardId::Sonar);
    EXPECT_EQ(sonar->displayName, "");
    EXPECT_EQ(sonar->rarity, Rarity::Epic);
    EXPECT_EQ(sonar->accent, Color(1, 0, 0, 1));
    const ShipSkinDef* s = ContentDatabase::Skin("s");
    EXPECT_EQ(s->hull, Color(1, 0, 0, 1));
    // Only g was given, so the other channels are 1. In the same way, the missing mapPos.y below
    // reads as 0.5.
    EXPECT_EQ(s->deck, Color(1, 0.5f, 1, 1));
    EXPECT_EQ(*s->CustomFor(2), "a");
    EXPECT_EQ(s->CustomFor(3), nullptr);
    EXPECT_EQ(ContentDatabase::Islands()[0]->mapPos.x, 0.1f);
    EXPECT_EQ(ContentDatabase::Islands()[0]->mapPos.y, 0.5f);
    // The null node stands before "n" in the list, so the search has to pass it.
    EXPECT_EQ(ContentDatabase::IslandOfNode("n")->id, "i");
    EXPECT_EQ(ContentDatabase::Node("n")->turnSeconds, 9.0f);
}

// Compares the JSON of both catalogues, since the records are held by pointer. A new field is
// covered only once ToJson writes it.
TEST(ContentJsonTest, RoundTripKeepsTheWholeCatalogue) {
    const ContentCatalog built = DefaultContent::Build();
    const Json json = ContentCatalogJson::ToJson(built);
    ContentCatalog read;
    std::string error;
    ASSERT_TRUE(ContentCatalogJson::TryParse(json.dump(), read, error)) << error;
    EXPECT_EQ(ContentCatalogJson::ToJson(read), json);
}
