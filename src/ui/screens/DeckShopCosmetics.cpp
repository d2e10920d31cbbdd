// The cosmetics tab of the deck and shop screen: daily offers, skins, arenas and emotes, and the
// full-screen preview of a skin or an arena.
#include <algorithm>
#include <cctype>

#include "assetsgen/ArtInputs.h"
#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "assetsgen/SpriteFactory.h"
#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "core/EnumNames.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"
#include "ui/battle/BattleKit.h"
#include "ui/Tween.h"
#include "ui/screens/DeckShopScreen.h"
#include "ui/screens/ScreenArt.h"

namespace keelwright {

// Stacks the tab from top to bottom with y as a shared cursor: Section moves it on by 48 and
// CosmeticRow by 120. Without offers the first skin row sits at 48 and the second at 168; three
// offers push the skins heading down to 408. An item on offer is listed again in its normal
// section, there without the offer.
void DeckShopScreen::Cosmetics() {
    Node* content = Scroll(Page, 48, 422, 864, 957);
    float y = 0;
    const auto offers = ShopService::GetDailyOffers(3);
    if (!offers.empty()) {
        Section(content, "DAILY OFFERS  /  25% OFF", y);
        for (const ShopOffer& offer : offers) CosmeticRow(content, offer.kind, offer.id, offer.name, y, offer);
    }
    Section(content, "FLEET SKINS", y);
    for (const auto& skin : ContentDatabase::Skins())
        if (skin) CosmeticRow(content, CosmeticKind::Skin, skin->id, skin->displayName, y, std::nullopt);
    Section(content, "BATTLE ARENAS", y);
    for (const auto& arena : ContentDatabase::Arenas())
        if (arena) CosmeticRow(content, CosmeticKind::Arena, arena->id, arena->displayName, y, std::nullopt);
    Section(content, "EMOTES", y);
    for (const auto& emote : ContentDatabase::Emotes())
        if (emote) CosmeticRow(content, CosmeticKind::Emote, emote->id, emote->displayName, y, std::nullopt);
    // The height is known only once the last row has moved the cursor, so this has to stay at the
    // end.
    content->sizeDelta.y = y;
}

void DeckShopScreen::Section(Node* content, const std::string& name, float& y) {
    Label(content, name, 0, y, 864, 45, {.size = 22, .color = Aqua, .bold = true});
    y += 48;
}

// Draws one item and moves y past it. The offer, when present, decides both the price shown and
// the purchase call, so the two stay in step.
void DeckShopScreen::CosmeticRow(Node* content, CosmeticKind kind, const std::string& id, const std::string& title,
                                 float& y, const std::optional<ShopOffer>& offer) {
    Node* row = Surface(content, title, 0, y, 864, 108, Panel);
    y += 120;

    // An unknown arena or emote id leaves the preview empty, and the row still gets its texts and
    // button.
    SpritePtr preview;
    std::string kindText;
    if (kind == CosmeticKind::Arena) {
        if (const ArenaDef* arena = ContentDatabase::Arena(id)) preview = SpriteFactory::ArenaBackdrop(*arena);
        kindText = "Arena";
    } else if (kind == CosmeticKind::Emote) {
        if (const EmoteDef* emote = ContentDatabase::Emote(id)) preview = ScreenArt::Emote(*emote);
        kindText = "Emote";
    } else {
        const ShipSkinDef* skin = ContentDatabase::Skin(id);
        preview = SpriteFactory::Ship(skin, ShipKind::Battleship, 5);
        kindText = EnumText(skin ? skin->style : ShipStyle::Navy) + " fleet";
    }
    PutImage(row, "Preview", 17, 8, 156, 91, preview, Color::White())->preserveAspect = true;
    Label(row, title, 184, 9, 420, 49, {.size = 28, .color = Snow, .bold = true});
    Label(row, kindText, 186, 60, 395, 32, {.size = 20, .color = Muted});
    // Emotes get no preview button, because PreviewCosmetic treats whatever is not an arena as a
    // skin.
    if (kind == CosmeticKind::Skin || kind == CosmeticKind::Arena)
        ActionButton(row, "PREVIEW", 440, 58, 151, 34, [this, kind, id] { PreviewCosmetic(kind, id); }, Line, 16);

    const bool owned = ShopService::IsOwned(kind, id);
    const bool equipped = owned && ShopService::IsEquipped(kind, id);
    std::string label;
    Color color = Line;
    if (owned) {
        // An equipped emote can be taken off again, whereas a skin or arena is only replaced by
        // equipping another.
        label = equipped ? (kind == CosmeticKind::Emote ? "UNEQUIP" : "EQUIPPED") : "EQUIP";
    } else {
        // An offer brings its own currency and price; otherwise TryGetPrice fills in both.
        CurrencyType currency = offer ? offer->currency : CurrencyType::Coins;
        int32_t price = offer ? offer->price : 0;
        if (!offer) ShopService::TryGetPrice(kind, id, currency, price);
        label = std::to_string(price) + " " + battle::Upper(EnumText(currency));
        color = Gold;
    }
    // The captures are copies because the parameters are references that may be gone by the time
    // of the press. owned is the state at drawing time, which is why each equip or purchase
    // attempt ends in a Draw that builds the rows afresh.
    Button* button = ActionButton(row, label, 618, 29, 223, 52,
                                  [this, kind, id, title, offer, owned] {
                                      if (owned) {
                                          if (ShopService::Equip(kind, id))
                                              Draw("");
                                          else
                                              Draw("You can equip up to six radio emotes.");
                                          return;
                                      }
                                      // This check comes before either purchase call, and a
                                      // refusal leaves the page as it is.
                                      if (!PurchaseAllowed()) return;
                                      std::string error;
                                      // The offer is passed whole, so the purchase is made on its
                                      // terms and not by kind and id alone.
                                      const bool bought = offer ? ShopService::TryBuyOffer(*offer, error)
                                                                : ShopService::TryBuy(kind, id, error);
                                      if (bought) {
                                          Audio::Play(Sfx::Coin);
                                          Draw(title + " added to your collection.");
                                      } else {
                                          Draw(error);
                                      }
                                  },
                                  color, 20);
    // Only an equipped skin or arena disables its button. An equipped emote keeps it, as the press
    // is what unequips it.
    button->interactable = !(equipped && kind != CosmeticKind::Emote);
}

// Does nothing when no preview is open, so it can be called at any time. The offset counts from
// the canvas centre: on a canvas 1440 high the centred panel has (1440 - 866) / 2 = 287 above it,
// and raising it by 23 gives a top of 264. Shorter canvases keep it centred.
void DeckShopScreen::PlacePreview() {
    auto panel = _preview.lock();
    if (!panel || panel->Destroyed()) return;
    panel->anchoredPosition = {0, DesignHeight() >= Height ? 23.0f : 0.0f};
}

// Shows the chosen item together with the equipped counterpart: an arena carries the equipped
// skin's ship, and a skin floats in the equipped arena.
void DeckShopScreen::PreviewCosmetic(CosmeticKind kind, const std::string& id) {
    const SaveData& save = SaveService::Data();
    const bool arenaPreview = kind == CosmeticKind::Arena;
    const ArenaDef* arena = ContentDatabase::Arena(arenaPreview ? id : save.equippedArena);
    const ShipSkinDef* skin = ContentDatabase::Skin(arenaPreview ? save.equippedSkin : id);
    // Both definitions are dereferenced below, so if either is missing the method returns before
    // it has built anything.
    if (!arena || !skin) return;

    Node* holder = Box(Root, "Cosmetic preview", 0, 0, DesignWidth(), DesignHeight());
    Stretch(holder);
    Image* scrim = PutImage(holder, "Scrim", 0, 0, DesignWidth(), DesignHeight(), SpriteFactory::White(),
                            {0.012f, 0.031f, 0.049f, 0.9f});
    Stretch(&scrim->GetNode());
    // The scrim takes the pointer input, so presses beside the panel do not reach the shop rows
    // behind it.
    scrim->raycastTarget = true;
    // At (48, 264) on the portrait page; centred and scaled like every dialog on a shorter canvas.
    Node* panel = Surface(holder, "Preview panel", 0, 0, 864, 866, Ink);
    panel->anchorMin = panel->anchorMax = panel->pivot = {0.5f, 0.5f};
    // PlacePreview finds the panel through _preview, so this must be set before the call. That
    // call comes after FitDialog so that its offset is the one that stands.
    _preview = panel->weak_from_this();
    _dialogs.push_back(_preview);
    FitDialog(panel);
    PlacePreview();

    Label(panel, arenaPreview ? arena->displayName : skin->displayName, 29, 21, 806, 75,
          {.size = 50, .color = Snow, .bold = true});
    Label(panel, arenaPreview ? arena->description : skin->description, 31, 100, 798, 69,
          {.size = 24, .color = Muted, .anchor = TextAnchor::UpperLeft, .wrap = true});

    Node* waters = Box(panel, "Preview waters", 18, 173, 828, 523);
    auto& water = waters->AddComponent<ArenaWaterView>();
    water.SetArena(ArtOf(*arena), false);
    VesselView& ship = VesselView::Create(*waters, "Preview ship");
    const SpritePtr hull = SpriteFactory::Ship(skin, ShipKind::Dreadnought, 6);
    const ShipStyle style = skin->style;
    const Color glow = skin->glow;
    VesselView* vessel = &ship;
    ArenaWaterView* sea = &water;
    // Puts the ship back in its floating pose. It holds its values by copy, since the button
    // handler calls it long after this method has returned.
    auto afloat = [vessel, hull, style, glow] {
        vessel->Pose(hull, style, 1, false, false, {422, -253}, {698, 232}, 7, glow);
    };
    afloat();
    // The preview was just added to Root, so the effects node moves to the end of its siblings to
    // draw above it.
    Fx->GetNode().SetAsLastSibling();

    if (arenaPreview) Audio::Music(MusicTrack::Battle, arena->theme);

    const std::weak_ptr<Node> shipAlive = ship.GetNode().weak_from_this();
    const FxStyle fx = skin->fx;
    const ArenaTheme theme = arena->theme;
    const Color accent = arena->accent;
    ActionButton(panel, arenaPreview ? "TEST SPLASH" : "PLAY SINK EFFECT", 22, 732, 398, 79,
                 [this, shipAlive, sea, vessel, afloat, arenaPreview, fx, theme, accent, style, hull, glow] {
                     const double now = Clock::RealtimeSinceStartup();
                     // The ship's node also stands in for the raw sea and vessel pointers, since
                     // all of them live inside the same preview. A press within EffectSeconds of
                     // the last accepted one is dropped without touching _lastEffect, so rapid
                     // tapping does not prolong the wait. The field belongs to the screen, so the
                     // wait carries over into the next preview.
                     if (!Node::Alive(shipAlive) || now - _lastEffect < EffectSeconds) return;
                     _lastEffect = now;
                     // Each effect starts from the floating pose, even if the ship has not yet
                     // been restored after the last one.
                     afloat();
                     Node* shipNode = shipAlive.lock().get();
                     const Vec2 at = shipNode->LocalToRoot().Apply({0, 0});
                     sea->Ripple(at, 1.25f);
                     // The arena test ends here: water and sound react, but the ship is neither
                     // struck nor sunk, so nothing has to be restored.
                     if (arenaPreview) {
                         Fx->layer.Splash(at, 1.35f, accent);
                         Audio::Combat(Sfx::Splash, FxStyle::Standard, theme, 0.8f);
                         return;
                     }
                     vessel->Strike(true);
                     Fx->layer.SinkDebris(at, fx);
                     Audio::Combat(Sfx::Sunk, fx, theme, 0.8f);
                     // The tween's step is empty: it serves as a timer that restores the ship 1.15
                     // seconds after the strike.
                     Tween::To(shipNode, 1.15f, [](float) {},
                               [shipAlive, hull, style, glow] {
                                   // The preview may be closed during that time, so the node is
                                   // checked again and the view is looked up from it instead of
                                   // using the captured vessel pointer.
                                   if (auto n = shipAlive.lock(); n && !n->Destroyed())
                                       if (auto* v = n->GetComponent<VesselView>())
                                           v->Pose(hull, style, 1, false, false, {422, -253}, {698, 232}, 7, glow);
                               },
                               Ease::OutCubic);
                 },
                 Gold, 22);
    ActionButton(panel, "CLOSE", 445, 732, 397, 79,
                 [this, holder, arenaPreview] {
                     // Effects are drawn in the screen's own layer, outside the holder, so
                     // destroying the holder alone would leave them on the page.
                     Fx->layer.Clear();
                     holder->Destroy();
                     // Only an arena preview changed the music, so only that one switches back to
                     // the menu track.
                     if (arenaPreview) Audio::Music(MusicTrack::Menu);
                 },
                 Aqua, 23);
}

}  // namespace keelwright
