/*
 * Derives a battle's rules from a ticket, an optional campaign node and the local player's data.
 * Mode, card and room settings come first, then names and decks by slot. A node's values are
 * applied last, so they override the start energy and turn length chosen earlier. The short
 * overload fetches the player from the profile and then runs the long one.
 */
#include "match/BattleFactory.h"

#include "ai/BotProfile.h"
#include "cards/CardRules.h"
#include "content/CampaignNodeDef.h"
#include "core/GameConstants.h"
#include "gameplay/FleetRules.h"

namespace keelwright {

BattleConfig BattleFactory::Build(const MatchTicket& ticket, const CampaignNodeDef* node) {
    return Build(ticket, node, FromProfile(), ticket.roomVersion);
}

BattleConfig BattleFactory::Build(const MatchTicket& ticket, const CampaignNodeDef* node, const LocalPlayer& player,
                                  int32_t roomVersion) {
    BattleConfig cfg;
    cfg.mode = ticket.mode;
    cfg.type = ticket.type;
    cfg.seed = ticket.seed;

    const bool practice = ticket.type == MatchType::Practice;
    // A campaign node, practice outside the tutorial, or a room version of 2 or more turns this
    // on. It also selects the larger openEnergy below.
    cfg.expandedCards = node != nullptr || (practice && !ticket.tutorial) || roomVersion > 1;

    const float modeSeconds =
        ticket.mode == GameMode::Extreme ? GameConstants::TurnSecondsExtreme : GameConstants::TurnSecondsClassic;
    const int32_t openEnergy = cfg.expandedCards ? GameConstants::ExpandedMaxEnergy : GameConstants::MaxEnergy;
    cfg.turnSeconds = modeSeconds;
    // A tutorial with a trial collection sets neither card flag and keeps the mode's own turn
    // length and the default start energy.
    if (practice && ticket.trialCollection) {
        cfg.allCardsBoth = false;
        cfg.allCardsOne = !ticket.tutorial;
        if (!ticket.tutorial) {
            cfg.turnSeconds = 90.0f;
            cfg.startEnergy = openEnergy;
        }
    } else {
        cfg.allCardsOne = false;
        cfg.allCardsBoth =
            ticket.type == MatchType::Casual && ticket.mode == GameMode::Extreme && roomVersion == 3;
        if (cfg.allCardsBoth) {
            cfg.turnSeconds = 90.0f;
            cfg.startEnergy = openEnergy;
        }
    }

    const bool localOne = ticket.localSlot == PlayerSlot::One;
    const std::string& opponentName = ticket.opponentName;
    // Slots are absolute, not relative to this device: with localSlot Two, the opponent's name and
    // deck go into slot One.
    cfg.nameOne = localOne ? player.name : opponentName;
    cfg.nameTwo = localOne ? opponentName : player.name;

    const std::vector<CardId> localDeck = player.deck.empty() ? CardRules::DefaultDeck() : player.deck;
    const std::vector<CardId> opponentDeck = ticket.bot ? ticket.bot->deck : CardRules::DefaultDeck();
    cfg.deckOne = localOne ? localDeck : opponentDeck;
    cfg.deckTwo = localOne ? opponentDeck : localDeck;

    if (node) {
        cfg.rocks = node->Rocks();
        cfg.enemyFleet = node->extendedFleet ? FleetRules::Extended() : FleetRules::Standard();
        cfg.bonusEnergyTwo = node->enemyBonusEnergy;
        cfg.penaltyEnergyOne = node->playerEnergyPenalty;
        cfg.preMinesTwo = node->enemyMines;
        // Zero means the node has no say: turnSeconds 0 keeps the mode's length, while 45 replaces
        // it.
        if (node->playerStartEnergy >= 1) cfg.startEnergy = node->playerStartEnergy;
        if (node->turnSeconds > 0.0f) cfg.turnSeconds = node->turnSeconds;
        return cfg;
    }
    if (practice && !ticket.tutorial) cfg.rocks = player.practiceRocks;
    return cfg;
}

}  // namespace keelwright
