// The parts of BattleFactory that read the profile, the content catalogue and the game session.
#include <optional>

#include "content/ContentDatabase.h"
#include "content/IslandDef.h"
#include "content/ArenaDef.h"
#include "gameplay/BattleFactory.h"
#include "gameplay/GameSession.h"
#include "profile/SaveService.h"

#include "profile/ShopService.h"

#include "network/RoomRecords.h"

namespace keelwright {

// A ticket without a cloud room reports version 0, so callers need no check of their own.
int32_t BattleFactory::RoomVersion(const MatchTicket& ticket) {
    return ticket.cloudRoom ? static_cast<int32_t>(ticket.cloudRoom->version) : 0;
}

// An equipped arena the catalogue does not know leaves practiceRocks at its default.
BattleFactory::LocalPlayer BattleFactory::FromProfile() {
    LocalPlayer player;
    const SaveData& data = SaveService::Data();
    player.name = data.playerName;
    player.deck = ShopService::GetDeck();
    if (const ArenaDef* arena = ContentDatabase::Arena(data.equippedArena)) player.practiceRocks = arena->PracticeRocks();
    return player;
}

void BattleFactory::Prepare(const MatchTicket& ticket, const CampaignNodeDef* node) {
    GameSession::Config = Build(ticket, node);
    GameSession::Ticket = ticket;
    // Copies the node, so the caller's pointer need not outlive this call; a null node clears the
    // value held before.
    GameSession::Node = node ? std::optional<CampaignNodeDef>(*node) : std::nullopt;
    const IslandDef* island = node ? ContentDatabase::IslandOfNode(node->id) : nullptr;
    // A battle without a node, or whose node belongs to no island, falls back to the player's
    // equipped arena.
    GameSession::ArenaId = island ? island->arenaId : SaveService::Data().equippedArena;
}

}  // namespace keelwright
