#include "ui/screens/DeckShopScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assetsgen/AudioService.h"
#include "cards/CardDescriptions.h"
#include "assetsgen/SpriteFactory.h"
#include "cards/CardRules.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "core/EnumNames.h"
#include "core/GameConstants.h"
#include "profile/ChestService.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"
#include "ui/CardGuide.h"
#include "ui/ChainedScrollRect.h"
#include "ui/KeelWrightApp.h"
#include "ui/battle/BattleKit.h"
#include "ui/screens/ScreenArt.h"

namespace keelwright {

namespace {

bool Holds(const std::vector<CardId>& deck, CardId card) {
    return std::find(deck.begin(), deck.end(), card) != deck.end();
}

}  // namespace

std::string DeckShopScreen::ShortName(CardId id) { return battle::ShortName(id); }

std::string DeckShopScreen::UnlockText(CardId id) {
    const CardDescription* d = CardDescriptions::Find(id);
    return std::string(d ? d->unlockHint : "Earned through play.");
}

Rect DeckShopScreen::TileRect(int index) {
    return {static_cast<float>(index % 4) * 219.0f, static_cast<float>(index / 4) * 151.0f, 207.0f, 143.0f};
}

float DeckShopScreen::DeckListHeight(int cards) {
    return std::max(600.0f, 151.0f * static_cast<float>((cards + 3) / 4));
}

std::string DeckShopScreen::Notice() const {
    auto node = _notice.lock();
    const Text* text = node && !node->Destroyed() ? node->GetComponent<Text>() : nullptr;
    return text ? text->GetText() : std::string();
}

void DeckShopScreen::Start() {
    _draft = ShopService::GetDeck();
    if (!_draft.empty()) _focused = ContentDatabase::Card(_draft.front());
    Audio::Music(MusicTrack::Menu);
    Draw("");
}

void DeckShopScreen::OnUpdate(float) {
    PlacePreview();
    if (auto cue = _scrollCue.lock(); cue && !cue->Destroyed()) {
        auto list = _deckList.lock();
        const auto* view = list && !list->Destroyed() ? list->GetComponent<ScrollView>() : nullptr;
        cue->SetActive(view && view->Overflow() > 0 && view->VerticalNormalizedPosition() > 0.02f);
    }
    auto clock = _chestClock.lock();
    if (!clock || clock->Destroyed() || _chestIndex < 0 ||
        _chestIndex >= static_cast<int>(ChestService::Slots().size()))
        return;
    const int remaining = ChestService::SecondsRemaining(_chestIndex);
    if (remaining <= 0) {
        _chestIndex = -1;
        Draw("Chest ready to open.");
        return;
    }
    if (Text* text = clock->GetComponent<Text>()) text->SetText("READY IN " + ScreenArt::Countdown(remaining));
}

bool DeckShopScreen::PurchaseAllowed() {
    const double now = Clock::RealtimeSinceStartup();
    if (now - _lastPurchase < PurchaseGuardSeconds) return false;
    _lastPurchase = now;
    return true;
}

void DeckShopScreen::Close(Node* dialog) {
    if (dialog && dialog->Parent() && !dialog->Parent()->Destroyed()) dialog->Parent()->Destroy();
}

namespace {
ScrollView* PageScroll(Node* page) {
    ScrollView* found = nullptr;
    if (page)
        page->ForEachDescendant([&found](Node& n) {
            if (!found && !n.Destroyed()) found = n.GetComponent<ChainedScrollRect>();
        });
    return found;
}
}  // namespace

void DeckShopScreen::Draw(const std::string& message) {
    _chestClock.reset();
    // A purchase or an equip redraws the page: the list stays where the player left it.
    std::optional<float> keptScroll;
    if (_drawnTab == _tab)
        if (ScrollView* view = PageScroll(Page); view && view->content) keptScroll = view->content->anchoredPosition.y;
    ResetPage();
    const SaveData& save = SaveService::Data();
    if (const ArenaDef* arena = ContentDatabase::Arena(save.equippedArena))
        Backdrop(SpriteFactory::ArenaBackdrop(*arena), 0.65f);
    Header("FLEET DEPOT", "Deck & Shop", [] { KeelWrightApp::Open(SceneNames::MainMenu); });
    Wallet(202);

    static const char* names[] = {"DECK", "COSMETICS", "REWARDS", "BUNDLES"};
    for (int i = 0; i < 4; ++i) {
        const Tab tab = static_cast<Tab>(i);
        ActionButton(Page, names[i], 48.0f + 219.0f * static_cast<float>(i), 280, 207, 59,
                     [this, tab] {
                         _tab = tab;
                         Draw("");
                     },
                     _tab == tab ? Aqua : Panel, 21);
    }
    _notice =
        Label(Page, message, 48, 361, 864, 50, {.size = 24, .color = Gold, .bold = true})->GetNode().weak_from_this();

    switch (_tab) {
        case Tab::Deck: Deck(); break;
        case Tab::Cosmetics: Cosmetics(); break;
        case Tab::Rewards: Rewards(); break;
        case Tab::Bundles: Bundles(); break;
    }
    _drawnTab = _tab;
    if (keptScroll)
        if (ScrollView* view = PageScroll(Page); view && view->content) view->content->anchoredPosition.y = *keptScroll;
}

// ---------------------------------------------------------------------------------------------
// Deck

void DeckShopScreen::Deck() {
    char average[32];
    std::snprintf(average, sizeof average, "%.1f", static_cast<double>(ShopService::AverageDeckCost(_draft)));
    Label(Page,
          std::to_string(_draft.size()) + " / " + std::to_string(GameConstants::DeckSize) + " CARDS     \xC2\xB7     " +
              average + " AVG ENERGY",
          48, 417, 864, 47, {.size = 25, .color = Snow, .bold = true});

    const auto& cards = ContentDatabase::Cards();
    Node* list = Scroll(Page, 48, 477, 864, 600);
    list->sizeDelta.y = DeckListHeight(static_cast<int>(cards.size()));
    _deckList = list->Parent()->Parent()->weak_from_this();
    // The last rows sit below the fold: a sign under the grid says so until the player scrolls there.
    Text* cue = Label(Page, "\xE2\x96\xBC  MORE CARDS BELOW  \xE2\x96\xBC", 48, 1079, 864, 34,
                      {.size = 20, .color = Muted, .anchor = TextAnchor::MiddleCenter, .bold = true});
    cue->GetNode().SetName("Scroll cue");
    _scrollCue = cue->GetNode().weak_from_this();
    for (int i = 0; i < static_cast<int>(cards.size()); ++i) {
        const CardDef* def = cards[static_cast<size_t>(i)].get();
        if (!def) continue;
        const CardId id = def->id;
        const bool owned = ShopService::IsOwned(id);
        const bool inDeck = Holds(_draft, id);
        const bool pending = _replacement == id;
        const Rect r = TileRect(i);
        Node* tile = Surface(list, def->displayName, r.x, r.y, r.w, r.h,
                             pending ? Hex("#71512D") : inDeck ? Hex("#1D464A") : Panel);
        PutImage(tile, "Tactical illustration", 71, 3, 66, 66, ScreenArt::Card(id), owned ? def->accent : Muted)
            ->preserveAspect = true;
        const CardRule* rule = CardRules::Find(id);
        Label(tile, std::to_string(rule ? rule->cost : 0), 13, 10, 38, 34, {.size = 25, .color = Gold, .bold = true});
        CardInfoButton(tile, 148, 7, 53, [this, id] { CardDetails(id, false, nullptr, false); }, false);
        ActionButton(tile, ShortName(id), 8, 69, 191, 32,
                     [this, def] {
                         _focused = def;
                         Draw("");
                     },
                     Line, 16);

        const bool buyable = !owned && CardRules::IsExpansion(id) && def->coinPrice > 0;
        std::string action = "LOCKED";
        Color color = Line;
        if (inDeck) {
            action = _replacement ? "REPLACE" : "IN DECK  -";
            color = Aqua;
        } else if (owned) {
            action = pending ? "CANCEL" : "ADD  +";
        } else if (buyable) {
            action = std::to_string(def->coinPrice) + " COINS";
            color = Gold;
        }
        Button* button = ActionButton(tile, action, 8, 106, 191, 30,
                                      [this, id, owned] {
                                          if (owned) {
                                              ToggleCard(id);
                                              return;
                                          }
                                          CardDetails(id, false, [this] { Draw(""); }, true);
                                      },
                                      color, 15);
        button->interactable = owned || buyable;
    }

    Node* details = Surface(Page, "Card details", 48, 1115, 864, 151, Panel);
    UseAuthoredSlot(details, "Card details");
    if (_focused) {
        const CardId id = _focused->id;
        const std::string effect(CardGuide::Effect(id));
        Label(details, _focused->displayName, 21, 12, 820, 47, {.size = 35, .color = Snow, .bold = true});
        const std::string text = ShopService::IsOwned(id) ? effect : UnlockText(id) + "\n" + effect;
        Text* about = Label(details, text, 21, 68, 820, 72,
                            {.size = 23, .color = Muted, .anchor = TextAnchor::UpperLeft, .wrap = true});
        ScreenArt::FitHeight(*about, text, 80, 17);
    }

    ActionButton(Page, "SAVE DECK", 48, 1292, 864, 83,
                 [this] {
                     if (ShopService::SetDeck(_draft)) {
                         Audio::Play(Sfx::Unlock);
                         Draw("Deck saved.");
                     } else {
                         Draw("Choose exactly eight unlocked cards.");
                     }
                 },
                 Aqua, 29);
}

void DeckShopScreen::ToggleCard(CardId card) {
    _focused = ContentDatabase::Card(card);
    const auto at = std::find(_draft.begin(), _draft.end(), card);
    if (_replacement && at != _draft.end()) {
        *at = *_replacement;
        _replacement.reset();
        Draw("Card swapped. Save the deck to use it.");
        return;
    }
    if (at != _draft.end()) {
        _draft.erase(at);
        Draw("");
        return;
    }
    if (static_cast<int>(_draft.size()) >= GameConstants::DeckSize) {
        if (_replacement == card) {
            _replacement.reset();
            Draw("");
        } else {
            _replacement = card;
            Draw("Choose a card in your deck to replace.");
        }
        return;
    }
    _draft.push_back(card);
    Draw("");
}

}  // namespace keelwright
