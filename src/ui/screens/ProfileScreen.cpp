/*
 * Builds the captain's page from the save: an identity card, three tabs and the content of the
 * chosen tab. The tab, finish and equip buttons change a member or the save and then call Draw,
 * which clears the page and builds it anew. The chosen tab and cosmetic category are members and
 * so survive a redraw, while nodes do not; what must refer to a node later holds it weakly.
 */
#include "ui/screens/ProfileScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "assetsgen/SpriteFactory.h"
#include "content/ContentDatabase.h"
#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "engine/InputField.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"
#include "ui/battle/BattleKit.h"
#include "ui/KeelWrightApp.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"
#include "ui/screens/ScreenArt.h"

namespace keelwright {

std::string ProfileScreen::Percent(float value) {
    // In the default rounding mode halves go to the even number: 0.125 becomes 12.5 and shows
    // "12%", 0.375 becomes 37.5 and shows "38%". Values above 1 are not capped, so 1.5 reads
    // "150%".
    return std::to_string(static_cast<int>(std::nearbyint(static_cast<double>(value) * 100.0))) + "%";
}

float ProfileScreen::MasteryWidth(int wins) {
    // Keeps the bar between empty and the full 520 of its rail, whatever count comes in.
    const int w = std::clamp(wins, 0, static_cast<int>(FleetMastery::WinsRequired));
    // Multiplies before the integer division; the other way round, every count short of the goal
    // would give 0. With three wins required, one win gives 173, two give 346 and three the full
    // 520.
    return static_cast<float>(w * 520 / FleetMastery::WinsRequired);
}

InputField* ProfileScreen::NameField() const {
    auto node = _nameField.lock();
    // A node can be marked destroyed while something still holds it, so a successful lock is not
    // enough. Callers must expect null whenever the page has no name field.
    return node && !node->Destroyed() ? node->GetComponent<InputField>() : nullptr;
}

void ProfileScreen::Start() {
    Audio::Music(MusicTrack::Menu);
    Draw();
}

void ProfileScreen::Draw() {
    // Forgets the old field before the page is cleared, so NameField() returns null until a new
    // field is set.
    _nameField.reset();
    ResetPage();
    const SaveData& save = SaveService::Data();
    Backdrop(SpriteFactory::ArenaBackdrop(*ContentDatabase::Arena(save.equippedArena)), 0.34f);
    Header("FLEET COMMAND", "Captain's quarters", [] { KeelWrightApp::Open(SceneNames::MainMenu); });

    Node* identity = Surface(Page, "Captain identity", 48, 204, 864, 126, Ink);
    UseAuthoredSlot(identity, "Captain identity");
    PutImage(identity, "Captain insignia", 22, 26, 66, 66, SpriteFactory::Icon(IconId::Anchor), Gold);
    // The player's own text: shown as typed, never looked up in the translation table.
    FitText(Label(identity, "", 114, 13, 536, 53, {.size = 39, .color = Snow, .bold = true, .localize = false}),
            MenuServices::ShownName(save.playerName));
    std::string record = "LEVEL {0}    /    {1} WINS    /    {2} SUNK";
    record = battle::Replace(record, "{0}", std::to_string(save.level));
    record = battle::Replace(record, "{1}", std::to_string(save.wins));
    record = battle::Replace(record, "{2}", std::to_string(save.shipsSunk));
    Label(identity, record, 114, 74, 712, 28, {.size = 22, .color = Aqua, .bold = true});

    Node* navigation = Box(Page, "Profile navigation", 48, 350, 864, 65);
    UseAuthoredSlot(navigation, "Profile navigation");
    static const char* tabs[] = {"LOADOUT", "COLLECTION", "SETTINGS"};
    for (int t = 0; t < 3; ++t) {
        // The position in `tabs` is cast straight to Tab, so the labels must stay in the order of
        // the enum. Buttons 282 wide at steps of 291 end at 582 + 282 = 864, the width of the box.
        const Tab tab = static_cast<Tab>(t);
        ActionButton(navigation, tabs[t], 291.0f * static_cast<float>(t), 0, 282, 65,
                     [this, tab] {
                         _tab = tab;
                         Draw();
                     },
                     _tab == tab ? Aqua : Panel, 23);
    }

    // The tabs place things below the 727 given here: the collection's message ends at 790 + 36 =
    // 826, which is 1264 on the page and still above the deck button at 1294. Lower content would
    // run into that button.
    Node* content = Box(Page, "Profile content", 48, 438, 864, 727);
    UseAuthoredSlot(content, "Profile content");
    switch (_tab) {
        case Tab::Loadout: Loadout(content); break;
        case Tab::Collection: Collection(content); break;
        case Tab::Settings: Settings(content); break;
    }

    ActionButton(
        Page, "EDIT TACTICAL DECK & SHOP", 48, 1294, 864, 76, [] { KeelWrightApp::Open(SceneNames::DeckAndShop); },
        Panel, 23);
}

// Copes with an equipped skin or arena that the content doesn't know: the picture is left out and
// its name stays empty, while the rest of the tab is drawn.
void ProfileScreen::Loadout(Node* content) {
    const SaveData& save = SaveService::Data();
    const ShipSkinDef* skin = ContentDatabase::Skin(save.equippedSkin);
    const ArenaDef* arena = ContentDatabase::Arena(save.equippedArena);
    const bool gilded = skin && FleetMastery::IsEquipped(skin->id);

    Node* preview = Surface(content, "Flagship preview", 0, 0, 864, 348, Panel);
    if (arena)
        PutImage(preview, "Equipped arena", 0, 0, 864, 348, SpriteFactory::ArenaBackdrop(*arena), Color::White());
    // Lies between the arena picture and the labels, so light text stays readable on a bright
    // backdrop.
    PutImage(preview, "Readability", 0, 0, 864, 348,
             SpriteFactory::Gradient({0.015f, 0.04f, 0.06f, 0.13f}, {0.015f, 0.04f, 0.06f, 0.93f}), Color::White());
    if (skin) {
        VesselView& flagship = VesselView::Create(*preview, "Equipped flagship");
        flagship.Pose(SpriteFactory::Ship(skin, ShipKind::Dreadnought, 6), skin->style, 1, false, false, {448, -149},
                      {653, 195}, 5, gilded ? Gold : skin->glow);
    }
    Node* status = Surface(preview, "Flagship status", 25, 20, 247, 42, Ink);
    Label(status, "EQUIPPED FLAGSHIP", 13, 0, 220, 42, {.size = 19, .color = Aqua, .bold = true});
    Label(preview, skin ? skin->displayName : "", 26, 225, 812, 61, {.size = 47, .color = Snow, .bold = true});
    Label(preview, arena ? arena->displayName : "", 26, 288, 790, 42, {.size = 25, .color = Snow});

    Node* radio = Surface(content, "Equipped emotes", 0, 363, 864, 102, Ink);
    Label(radio, "FLEET RADIO", 25, 14, 220, 31, {.size = 21, .color = Aqua, .bold = true});
    Label(radio, std::to_string(save.equippedEmotes.size()) + " EQUIPPED", 25, 54, 210, 29,
          {.size = 18, .color = Muted});
    int slot = 0;
    for (const std::string& id : save.equippedEmotes) {
        const EmoteDef* emote = ContentDatabase::Emote(id);
        // Skipped ids don't advance `slot`, so the tiles close up without a gap. A sixth tile
        // would start at 232 + 5 × 101 = 737 and end at 830, inside the 864 of the panel.
        if (!emote || slot >= SaveData::MaxEquippedEmotes) continue;
        Node* tile = Surface(radio, emote->displayName, 232.0f + 101.0f * static_cast<float>(slot), 12, 93, 78, Panel);
        PutImage(tile, "Emote", 22, 4, 49, 49, ScreenArt::Emote(*emote), Color::White())->preserveAspect = true;
        Label(tile, emote->bubbleText, 0, 54, 93, 20,
              {.size = 15, .color = Snow, .anchor = TextAnchor::MiddleCenter, .bold = true});
        ++slot;
    }

    // Falls back to the saved id so that wins can still be looked up when the skin is unknown. The
    // button's handler keeps its own copy, as this local is gone when it runs.
    const std::string skinId = skin ? skin->id : save.equippedSkin;
    const int wins = FleetMastery::Wins(skinId);
    Node* mastery = Surface(content, "Fleet mastery", 0, 480, 864, 227, Ink);
    Label(mastery, "GILDED WAKE", 25, 18, 812, 43, {.size = 33, .color = Gold, .bold = true});
    Label(mastery, "Win three matches with this skin to unlock a gold wake and impact effects.", 25, 68, 814, 62,
          {.size = 23, .color = Muted, .wrap = true});
    PutImage(mastery, "Mastery rail", 25, 145, 520, 11, SpriteFactory::White(), Line);
    PutImage(mastery, "Mastery progress", 25, 145, MasteryWidth(wins), 11, SpriteFactory::White(), Gold);
    Label(mastery, std::to_string(wins) + " / " + std::to_string(FleetMastery::WinsRequired) + " WINS", 25, 167, 300,
          40, {.size = 22, .color = Snow, .bold = true});
    Button* finish = ActionButton(mastery, gilded ? "REMOVE FINISH" : "EQUIP FINISH", 562, 142, 277, 65,
                                  [this, skinId] {
                                      FleetMastery::Toggle(skinId);
                                      Draw();
                                  },
                                  Gold, 21);
    // Unlocks at the same count at which the bar above reaches its full width.
    finish->interactable = wins >= FleetMastery::WinsRequired;

    ActionButton(content, "CHANGE EQUIPPED COSMETICS", 0, 726, 864, 71,
                 [this] {
                     _tab = Tab::Collection;
                     Draw();
                 },
                 Aqua, 23);
}

void ProfileScreen::CategoryButton(Node* content, const std::string& name, CosmeticKind category, float x) {
    ActionButton(content, name, x, 0, 282, 61,
                 [this, category] {
                     // Leaves `_tab` alone, so the redraw comes back to the collection with the
                     // new category.
                     _category = category;
                     Draw();
                 },
                 _category == category ? Gold : Panel, 21);
}

void ProfileScreen::Collection(Node* content) {
    CategoryButton(content, "SHIP SKINS", CosmeticKind::Skin, 0);
    CategoryButton(content, "ARENAS", CosmeticKind::Arena, 291);
    CategoryButton(content, "EMOTES", CosmeticKind::Emote, 582);
    Node* list = Scroll(content, 0, 77, 864, 712);
    // Created before the rows because their equip handlers report a refusal through it.
    Text* message = Label(content, "Choose a cosmetic to equip.", 0, 790, 864, 36, {.size = 21, .color = Muted});

    int index = 0;
    // `index` advances only for ids the content knows, so an unknown one leaves no empty row and
    // the final value is the number of rows drawn.
    for (const std::string& id : ShopService::OwnedList(_category)) {
        if (_category == CosmeticKind::Skin) {
            const ShipSkinDef* skin = ContentDatabase::Skin(id);
            if (!skin) continue;
            Item(list, index++, id, skin->displayName, SpriteFactory::Ship(skin, ShipKind::Cruiser, 4), message);
        } else if (_category == CosmeticKind::Arena) {
            const ArenaDef* arena = ContentDatabase::Arena(id);
            if (!arena) continue;
            Item(list, index++, id, arena->displayName, SpriteFactory::ArenaBackdrop(*arena), message);
        } else if (const EmoteDef* emote = ContentDatabase::Emote(id)) {
            Item(list, index++, id, emote->displayName, ScreenArt::Emote(*emote), message);
        }
    }
    // Rows are 122 apart and the visible part is 712 high. Five rows need 610 and keep the
    // minimum, while six need 732 and make the list scroll.
    list->sizeDelta.y = std::max(712.0f, 122.0f * static_cast<float>(index));
}

void ProfileScreen::Item(Node* list, int index, const std::string& id, const std::string& name, SpritePtr art,
                         Text* message) {
    // Copied for the handler, so the row equips within the category it was built for.
    const CosmeticKind category = _category;
    const bool equipped = ShopService::IsEquipped(category, id);
    const bool emote = category == CosmeticKind::Emote;
    Node* row = Surface(list, name, 0, 122.0f * static_cast<float>(index), 861, 111, Panel);
    if (emote)
        PutImage(row, "Cosmetic", 58, 13, 83, 85, std::move(art), Color::White())->preserveAspect = true;
    else
        PutImage(row, "Cosmetic", 15, 13, 168, 85, std::move(art), Color::White())->preserveAspect = true;
    Label(row, name, 211, 13, 390, 48, {.size = 29, .color = Snow, .bold = true});
    Label(row, equipped ? "EQUIPPED" : "OWNED", 211, 62, 300, 29,
          {.size = 19, .color = equipped ? Aqua : Muted, .bold = true});

    std::string label = "EQUIP";
    Color color = Aqua;
    bool pressable = true;
    if (equipped) {
        label = emote ? "REMOVE" : "ACTIVE";
        color = Line;
        // An equipped skin or arena can't be taken off, only replaced by equipping another. An
        // emote can be removed as long as another one stays equipped; the last one shows "REMOVE"
        // but can't be pressed.
        pressable = emote && SaveService::Data().equippedEmotes.size() > 1;
    }
    // The handler is stored with the button and must not assume the label still exists, so it
    // holds the node weakly and looks the Text up again when it needs it.
    const std::weak_ptr<Node> messageAlive = message->GetNode().weak_from_this();
    Button* button = ActionButton(row, label, 631, 22, 209, 67,
                                  [this, category, id, messageAlive] {
                                      // The same call serves "EQUIP" and "REMOVE". On success
                                      // Draw() replaces the whole page, this row and the message
                                      // included, so the handler returns at once; a refusal keeps
                                      // the page and changes only the message.
                                      if (ShopService::Equip(category, id)) {
                                          Draw();
                                          return;
                                      }
                                      if (auto m = messageAlive.lock(); m && !m->Destroyed())
                                          if (Text* t = m->GetComponent<Text>())
                                              t->SetText("You can equip up to six radio emotes.");
                                  },
                                  color, 22);
    button->interactable = pressable;
}

}  // namespace keelwright
