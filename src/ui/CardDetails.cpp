/*
 * Builds the card dialog as a tree of nodes under the given root: a full-size box holding a dark
 * scrim and a centred panel with the card's texts, art and preview. Names and colours come from
 * ContentDatabase, cost and turn rule from CardRules, and the sentences from CardGuide. The button
 * tears the whole box down again.
 */
#include "ui/CardDetails.h"

#include <algorithm>

#include "cards/CardRules.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "ui/CardGuide.h"
#include "ui/CardPreview.h"
#include "ui/Kit.h"

namespace keelwright {

using namespace kit;

Node* CardDetails(Node* root, CardId id, bool clockRunning, std::function<void()> closed, bool /*allowPurchase*/) {
    // Either lookup may find nothing. The dialog still opens, with the enum's name as title, gold
    // as accent and a cost of 0.
    const CardDef* def = ContentDatabase::Card(id);
    const CardRule* rule = CardRules::Find(id);
    const std::string title = def && !def->displayName.empty() ? def->displayName : std::string(EnumText(id));
    const Color accent = def ? def->accent : Gold;

    Node* box = Node::Create(title, root).get();
    box->StretchToParent();
    Image* scrim = PutImage(box, "Scrim", 0, 0, 0, 0, Art(ArtSource::White()), {0.01f, 0.04f, 0.07f, 0.9f});
    scrim->GetNode().StretchToParent();
    // Catches taps outside the panel, so they do not reach the screen behind.
    scrim->raycastTarget = true;
    const float height = 750;
    Image* panel = Surface(box, "Dialog", 0, 0, 816, height, Panel);
    Node& p = panel->GetNode();
    p.anchorMin = p.anchorMax = p.pivot = {0.5f, 0.5f};
    p.anchoredPosition = {0, 0};
    const Vec2 design = root->sizeDelta;
    // Shrinks the panel to fit but never enlarges it. A root of 800 x 600 gives 760 / 816 = 0.93
    // and 562 / 750 = 0.75, so k is 0.75.
    const float k = std::min({1.0f, (design.x - 40) / 816.0f, (design.y - 38) / height});
    p.localScale = {k, k, 1};
    Label(&p, title, 46, 42, 724, 78, 56, Snow, TextAnchor::MiddleLeft, true);

    Image* art = PutImage(&p, "Card illustration", 49, 129, 92, 92, Art(ArtSource::CardArt(id)), accent);
    art->preserveAspect = true;
    Label(&p, std::to_string(rule ? rule->cost : 0) + " ENERGY TO PLAY", 155, 131, 602, 45, 34, Gold, TextAnchor::MiddleLeft,
          true);
    Label(&p, rule && rule->endsTurn ? "ENDS YOUR TURN" : "YOU CAN STILL FIRE", 155, 175, 602, 45, 25, Aqua,
          TextAnchor::MiddleLeft, true);
    Node* preview = Box(&p, "Animated card preview", 48, 242, 348, 348);
    preview->AddComponent<CardPreview>().Setup(id, accent);
    Label(&p, std::string(CardGuide::Effect(id)), 428, 252, 326, 129, 29, Snow, TextAnchor::UpperLeft, false, true);
    Label(&p, std::string(CardGuide::Target(id)), 428, 396, 326, 113, 25, Muted, TextAnchor::UpperLeft, false, true);
    if (clockRunning)
        Label(&p, "The match timer is still running.", 428, 521, 326, 53, 22, Gold, TextAnchor::UpperLeft, true, true);
    ActionButton(&p, "GOT IT", 48, 648, 720, 66,
                 [box, closed] {
                     box->Destroy();
                     if (closed) closed();
                 },
                 Aqua, 30);
    return &p;
}

}  // namespace keelwright
