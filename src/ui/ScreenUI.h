#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assetsgen/ArtTypes.h"
#include "core/GameTypes.h"
#include "core/Geometry.h"
#include "engine/Button.h"
#include "engine/Graphics.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "ui/LayoutMath.h"

namespace keelwright {

class ChainedScrollRect;
class FxLayerView;
class SceneLayout;

// The base of every screen: builds the interface in code on a fixed design canvas (960 × 1440)
// fitted into the safe area, and offers the widget builders all screens use. Rectangles are
// (x, y, w, h) in design pixels from the parent's top-left corner, y downward.
// How a label looks: ScreenUI::Label(parent, text, x, y, w, h, {.size = 30, .color = ScreenUI::Snow, .bold = true}).
struct LabelStyle {
    float size = 30;
    Color color{1, 1, 1, 1};
    TextAnchor anchor = TextAnchor::MiddleLeft;
    bool bold = false;
    bool wrap = false;
    bool localize = true;  // shown through the locale table (Hebrew); false for names and numbers (still reordered)
};

class ScreenUI : public Component {
public:
    static constexpr float Width = LayoutMath::Width;
    static constexpr float Height = LayoutMath::Height;

    // Palette.
    static const Color Ink, Panel, Line, Snow, Muted, Aqua, Gold, Coral;
    static const Color OceanTop, ButtonDepth, Scrim;

    Node* Root = nullptr;
    Node* Page = nullptr;
    FxLayerView* Fx = nullptr;

    static Rect SafeBounds();
    static float SafeAspect();
    static bool Landscape();

    float DesignWidth() const { return _designSize.x; }
    float DesignHeight() const { return _designSize.y; }
    virtual bool ScrollOnLandscape() const { return false; }

    // Builders.
    static Node* Box(Node* p, const std::string& name, float x, float y, float w, float h);
    static void Place(Node* rt, float x, float y, float w, float h);
    static void Stretch(Node* rt);
    static Image* PutImage(Node* p, const std::string& name, float x, float y, float w, float h,
                           std::shared_ptr<Sprite> sprite, Color color, bool sliced = false);
    static Node* Surface(Node* p, const std::string& name, float x, float y, float w, float h, Color color);
    static Text* Label(Node* p, const std::string& value, float x, float y, float w, float h, const LabelStyle& style);
    static Button* ActionButton(Node* p, const std::string& value, float x, float y, float w, float h,
                                std::function<void()> action, Color color, float size = 30);
    // A balance chip.
    static void Chip(Node* parent, IconId icon, const std::string& text, float x, float y, Color color);
    // A vertical scroll view; returns its content node, which callers grow to what they put in it.
    static Node* Scroll(Node* parent, float x, float y, float width, float height);
    static void CardInfoButton(Node* parent, float x, float y, float size, std::function<void()> open, bool highlight);
    static Color Hex(std::string_view hex) { return LayoutMath::Hex(hex); }
    // Shrinks a one-line label's font until its text is no wider than `width` (not below 12).
    static void FitWidth(Text* label, float width);
    // Sets `text` and shrinks the font a point at a time, down to `minSize`, until it fits `height`.
    static void FitHeight(Text& label, const std::string& text, float height, float minSize);
    // The anchor on the side lines start from: a left anchor becomes its right twin in Hebrew.
    static TextAnchor Leading(TextAnchor anchor);

    // Screen operations.
    void Backdrop(std::shared_ptr<Sprite> arenaArt, float shade);
    void Header(const std::string& eyebrow, const std::string& title, std::function<void()> back);
    void Wallet(float y);
    Node* Overlay(const std::string& title, const std::string& body, float height);
    // The card information dialog; returns the overlay's root node.
    Node* CardDetails(CardId id, bool clockRunning, std::function<void()> closed, bool allowPurchase);
    void ResetPage();
    void SetDesignSize(float width, float height);
    void Fit();
    // Scales the dialog to fit the design canvas; the scrim beside it covers the whole window.
    void FitDialog(Node* dialog);
    // Grows a node stretched over its parent to cover the whole window.
    static void CoverWindow(Node* node);
    void LayoutSupportPage();
    void UseAuthoredSlot(Node* target, const std::string& key);
    // The dialog telling the player that progress can't be saved (SaveService's notice).
    void SaveNotice(const std::string& sentence);
    // The dialog telling the player that the Hebrew table is missing (Locale's report).
    void MissingTableNotice();

    // Tests replace what Wallet shows (the save's coins, gems, trophies, online trophies) and the
    // button click sound (Sfx.Click at volume 0.42).
    struct Balances {
        long long coins = 0, gems = 0, trophies = 0, onlineTrophies = 0;
    };
    static std::function<Balances()>& ReadBalances();
    static std::function<void()>& PlayClick();

    void Awake() override;
    void Update(float dt) override;

protected:
    // Screens draw their page here (after the canvas exists) and refresh each frame.
    virtual void OnUpdate(float dt) { (void)dt; }
    // Escape or the phone's back button: closes the dialog on top, or leaves by the header's BACK.
    virtual void OnBack();

    Node* _viewport = nullptr;
    Image* _backgroundArt = nullptr;
    Image* _backgroundShade = nullptr;
    Node* _canvas = nullptr;
    Vec2 _display{-1, -1};
    Rect _safeArea{-1, -1, -1, -1};
    Vec2 _designSize{Width, Height};
    SceneLayout* _authored = nullptr;
    Node* _pageFrame = nullptr;
    std::vector<std::weak_ptr<Node>> _dialogs;
    std::function<void()> _back;  // the header's BACK
};

// What tests put in place of the wallet's balances and the click sound, owned by the installed services.
struct ScreenUIState {
    std::function<ScreenUI::Balances()> readBalances;
    std::function<void()> playClick;
};

}  // namespace keelwright
