// The parts of BattleFactory that read the profile, the content catalogue and the game session.
#include <optional>

#include "content/ArenaDef.h"
#include "content/ContentDatabase.h"
#include "content/IslandDef.h"
#include "match/BattleFactory.h"
#include "match/GameSession.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"

namespace keelwright {

BattleFactory::LocalPlayer BattleFactory::FromProfile() {
    LocalPlayer player;
    const SaveData& data = SaveService::Data();
    player.name = data.playerName;
    player.deck = ShopService::GetDeck();
    // An arena id the catalogue does not know leaves practiceRocks empty, so practice is played
    // without rocks.
    if (const ArenaDef* arena = ContentDatabase::Arena(data.equippedArena)) player.practiceRocks = arena->PracticeRocks();
    return player;
}

void BattleFactory::Prepare(MatchContext& match, const MatchTicket& ticket, const CampaignNodeDef* node) {
    match.config = Build(ticket, node);
    match.ticket = ticket;
    // The node is copied into the context, so the caller's pointer need not outlive this call.
    // Passing null also clears a node left from an earlier match.
    match.node = node ? std::optional<CampaignNodeDef>(*node) : std::nullopt;
    const IslandDef* island = node ? ContentDatabase::IslandOfNode(node->id) : nullptr;
    // A campaign battle is drawn in its island's arena. Without a node, or when no island holds
    // it, the equipped arena is used.
    match.arenaId = island ? island->arenaId : SaveService::Data().equippedArena;
}

void BattleFactory::Prepare(const MatchTicket& ticket, const CampaignNodeDef* node) {
    Prepare(GameSession::Current(), ticket, node);
}

}  // namespace keelwright
