#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "profile/ShopOffer.h"
#include "ui/ScreenUI.h"

namespace keelwright {

struct CardDef;
struct ChestResult;

// The "FLEET DEPOT": four tabs over one page — the deck editor, the cosmetics shop with its live
// preview, the rewards page (daily supply drop and chest lockers) and the coin exchange. Every
// action goes through the profile services; the page is rebuilt after each change.
class DeckShopScreen : public ScreenUI {
public:
    enum class Tab : int32_t { Deck = 0, Cosmetics = 1, Rewards = 2, Bundles = 3 };

    // A purchase tapped again this soon after the last one is ignored, so a double tap pays once.
    static constexpr double PurchaseGuardSeconds = 0.6;
    // The preview's effect button works at most this often.
    static constexpr double EffectSeconds = 1.4;

    bool ScrollOnLandscape() const override { return true; }
    void Start() override;
    void Draw(const std::string& message);

    static std::string ShortName(CardId id);
    static std::string UnlockText(CardId id);
    // Where the deck tile of catalogue card i sits in the card list, and how tall that list is.
    static Rect TileRect(int index);
    static float DeckListHeight(int cards);

    // Read access for tests.
    Tab CurrentTab() const { return _tab; }
    const std::vector<CardId>& WorkingDeck() const { return _draft; }
    std::optional<CardId> PendingReplacement() const { return _replacement; }
    std::string Notice() const;
    int UnlockingChest() const { return _chestIndex; }

protected:
    void OnUpdate(float dt) override;

private:
    void Deck();
    void Cosmetics();
    void Rewards();
    void Bundles();
    void ToggleCard(CardId card);
    void Section(Node* content, const std::string& name, float& y);
    void CosmeticRow(Node* content, CosmeticKind kind, const std::string& id, const std::string& title, float& y,
                     const std::optional<ShopOffer>& offer);
    void PreviewCosmetic(CosmeticKind kind, const std::string& id);
    // Keeps the preview panel where it belongs after the screen turns.
    void PlacePreview();
    void ChestAction(int i);
    void OpenChest(int i);
    void ShowChestResult(const ChestResult& result, const std::string& title);
    // True once per purchase gesture: false while the guard time since the last purchase runs.
    bool PurchaseAllowed();
    static void Close(Node* dialog);

    Tab _tab = Tab::Deck;
    std::optional<Tab> _drawnTab;  // the tab of the page on screen, whose scroll a redraw keeps
    std::vector<CardId> _draft;
    const CardDef* _focused = nullptr;
    std::optional<CardId> _replacement;
    std::weak_ptr<Node> _notice;
    std::weak_ptr<Node> _chestClock;
    std::weak_ptr<Node> _deckList, _scrollCue;  // the card grid and the sign that more of it is below
    std::weak_ptr<Node> _preview;
    int _chestIndex = -1;
    double _lastPurchase = -1e9;
    double _lastEffect = -1e9;
};

}  // namespace keelwright
