/*
 * Builds match tickets against computer opponents. The campaign and practice paths seed a random
 * generator, let the roster make a captain with it and pass the result through ForBot, which
 * copies the profile into shared ownership and mirrors its name, trophies and looks into the
 * ticket. The training path skips the roster and leaves the bot pointer null.
 */
#include <algorithm>
#include <memory>

#include "ai/BotProfile.h"
#include "ai/BotRoster.h"
#include "cards/CardRules.h"
#include "content/CampaignNodeDef.h"
#include "match/MatchTicket.h"

namespace keelwright {

MatchTicket MatchTicket::ForBot(GameMode mode, MatchType type, const BotProfile& bot, int32_t seed) {
    MatchTicket ticket;
    ticket.kind = OpponentKind::Bot;
    ticket.mode = mode;
    ticket.type = type;
    ticket.bot = std::make_shared<BotProfile>(bot);
    ticket.seed = seed;
    ticket.opponentName = bot.name;
    ticket.opponentTrophies = bot.trophies;
    ticket.opponentSkinId = bot.skinId;
    ticket.opponentColorHex = bot.colorHex;
    return ticket;
}

MatchTicket MatchTicket::ForCampaign(const CampaignNodeDef& node, int32_t seed) {
    Rng rng(seed);
    BotProfile bot = BotRoster::Make(node.captainName, node.difficulty, rng, node.botSkinId, node.colorHex);
    const CardId special = node.specialCard;
    // The card takes the place of the deck's last one, so the deck keeps its size. This must come
    // before ForBot, which copies the profile into the ticket.
    if (CardRules::Exists(special) && CardRules::IsExpansion(special) && !bot.deck.empty() &&
        std::find(bot.deck.begin(), bot.deck.end(), special) == bot.deck.end())
        bot.deck.back() = special;
    return ForBot(node.mode, MatchType::Campaign, bot, seed);
}

MatchTicket MatchTicket::ForPractice(GameMode mode, BotDifficulty difficulty, int32_t seed, bool trialCollection) {
    Rng rng(seed);
    const BotProfile bot = BotRoster::Make("Training Captain", difficulty, rng, "classic_navy", "#E85D5D");
    MatchTicket ticket = ForBot(mode, MatchType::Practice, bot, seed);
    ticket.trialCollection = trialCollection;
    return ticket;
}

MatchTicket MatchTicket::ForTraining(GameMode mode, int32_t seed) {
    MatchTicket ticket;
    ticket.kind = OpponentKind::Bot;
    ticket.mode = mode;
    ticket.type = MatchType::Practice;
    ticket.opponentName = "Training Fleet";
    ticket.tutorial = true;
    ticket.seed = seed;
    return ticket;
}

}  // namespace keelwright
