// The parts of BattleFactory that read the profile, the content catalogue and the game session.
#include <optional>

#include "cards/CardRules.h"
#include "content/ContentDatabase.h"
#include "content/IslandDef.h"
#include "content/ArenaDef.h"
#include "core/EnumNames.h"
#include "gameplay/BattleFactory.h"
#include "gameplay/GameSession.h"
#include "profile/SaveService.h"

#if __has_include("profile/ShopService.h")
#include "profile/ShopService.h"
#define KW_HAVE_SHOP_SERVICE 1
#endif

#if __has_include("network/OnlineRoom.h")
#include "network/OnlineRoom.h"
#define KW_HAVE_ONLINE_ROOM 1
#elif __has_include("network/RoomRecords.h")
#include "network/RoomRecords.h"
#define KW_HAVE_ONLINE_ROOM 1
#endif

namespace keelwright {

int32_t BattleFactory::RoomVersion(const MatchTicket& ticket) {
#ifdef KW_HAVE_ONLINE_ROOM
    return ticket.cloudRoom ? static_cast<int32_t>(ticket.cloudRoom->version) : 0;
#else
    (void)ticket;
    return 0;
#endif
}

BattleFactory::LocalPlayer BattleFactory::FromProfile() {
    LocalPlayer player;
    const SaveData& data = SaveService::Data();
    player.name = data.playerName;
#ifdef KW_HAVE_SHOP_SERVICE
    player.deck = ShopService::GetDeck();
#else
    std::vector<CardId> stored;
    for (const std::string& name : data.deck)
        if (const auto card = EnumParse<CardId>(name)) stored.push_back(*card);
    player.deck = CardRules::SanitizeDeck(stored, true);
#endif
    if (const ArenaDef* arena = ContentDatabase::Arena(data.equippedArena)) player.practiceRocks = arena->PracticeRocks();
    return player;
}

void BattleFactory::Prepare(const MatchTicket& ticket, const CampaignNodeDef* node) {
    GameSession::Config = Build(ticket, node);
    GameSession::Ticket = ticket;
    GameSession::Node = node ? std::optional<CampaignNodeDef>(*node) : std::nullopt;
    const IslandDef* island = node ? ContentDatabase::IslandOfNode(node->id) : nullptr;
    GameSession::ArenaId = island ? island->arenaId : SaveService::Data().equippedArena;
}

}  // namespace keelwright
