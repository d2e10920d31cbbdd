/*
 * Builds a screen's node tree in code and keeps it fitted to the window. Awake creates the canvas,
 * the safe-area viewport, Root and Page; Update then calls Fit, which does its work only when the
 * window or safe area has changed. The static builders stack on one another: Box places a node,
 * PutImage and Label add to it, and ActionButton combines them. Overlay adds dialogs under Root
 * and records them in _dialogs, which Fit uses to rescale them and OnBack to close the newest.
 * Awake must run before the members that touch Root, Page or the backdrop images.
 */
#include "ui/ScreenUI.h"

#include <algorithm>
#include <cmath>

#include "assetsgen/ArtViews.h"
#include "assetsgen/AudioService.h"
#include "assetsgen/SpriteFactory.h"
#include "cards/CardRules.h"
#include "content/CardDef.h"
#include "content/ContentDatabase.h"
#include "core/EnumNames.h"
#include "engine/Engine.h"
#include "core/ServiceRegistry.h"
#include "engine/Resources.h"
#include "profile/SaveService.h"
#include "profile/ShopService.h"
#include "ui/CardGuide.h"
#include "ui/CardPreview.h"
#include "ui/ChainedScrollRect.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"
#include "ui/LocalizedLabel.h"
#include "ui/SceneLayout.h"
#include "ui/Tween.h"

namespace keelwright {

// These are filled by calls made in this file, so a static initialiser in another file can't count
// on them being ready.
const Color ScreenUI::Ink = LayoutMath::Hex("#071923");
const Color ScreenUI::Panel = LayoutMath::Hex("#102C37");
const Color ScreenUI::Line = LayoutMath::Hex("#25505A");
const Color ScreenUI::Snow = LayoutMath::Hex("#F4F8EA");
const Color ScreenUI::Muted = LayoutMath::Hex("#A9C5C9");
const Color ScreenUI::Aqua = LayoutMath::Hex("#59D8CD");
const Color ScreenUI::Gold = LayoutMath::Hex("#F1C567");
const Color ScreenUI::Coral = LayoutMath::Hex("#FF816A");
const Color ScreenUI::OceanTop = LayoutMath::Hex("#153C49");
const Color ScreenUI::ButtonDepth = LayoutMath::Hex("#091F27");
const Color ScreenUI::Scrim{0.01f, 0.04f, 0.07f, 0.9f};

Rect ScreenUI::SafeBounds() {
    return LayoutMath::SafeBounds(Screen::SafeArea(), static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
}
float ScreenUI::SafeAspect() { return LayoutMath::SafeAspect(SafeBounds()); }
bool ScreenUI::Landscape() { return LayoutMath::Landscape(SafeBounds()); }

// Scales the font by the ratio of wanted to measured width and measures again, for at most eight
// passes. At size 30, a text 250 wide in a 200 space goes to 30 * 200 / 250 = 24. Rounding down
// makes the size shrink on each pass. A null label or a width of zero or less does nothing.
void ScreenUI::FitWidth(Text* label, float width) {
    for (int i = 0; label && i < 8 && width > 0 && label->fontSize > 12; ++i) {
        const float wide = label->PreferredWidth();
        if (wide <= width) break;
        label->fontSize = std::max(12.0f, std::floor(label->fontSize * width / wide));
    }
}

// Takes the source text because the label may hold a translated and reordered version, which can't
// be fed back in. At minSize the loop stops even if the text is still too tall.
void ScreenUI::FitHeight(Text& label, const std::string& text, float height, float minSize) {
    label.SetText(text);
    while (label.PreferredHeight() > height && label.fontSize > minSize) {
        label.fontSize = std::max(minSize, label.fontSize - 1);
        label.SetText(text);  // a translated label breaks its lines again at the new size
    }
}

TextAnchor ScreenUI::Leading(TextAnchor anchor) {
    if (!Locale::Hebrew()) return anchor;
    switch (anchor) {
        case TextAnchor::UpperLeft: return TextAnchor::UpperRight;
        case TextAnchor::MiddleLeft: return TextAnchor::MiddleRight;
        case TextAnchor::LowerLeft: return TextAnchor::LowerRight;
        default: return anchor;
    }
}

// Only a raw pointer is returned, so the tree under the parent has to keep the node alive.
Node* ScreenUI::Box(Node* p, const std::string& name, float x, float y, float w, float h) {
    Node* n = Node::Create(name, p).get();
    Place(n, x, y, w, h);
    return n;
}

// Anchors and pivot all sit at the parent's top-left corner, where y grows upward, so the downward
// design y is negated: y = 54 is stored as -54. Since the anchors coincide, sizeDelta is the full
// size.
void ScreenUI::Place(Node* rt, float x, float y, float w, float h) {
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
    rt->anchoredPosition = {x, -y};
    rt->sizeDelta = {w, h};
}

void ScreenUI::Stretch(Node* rt) { rt->StretchToParent(); }

Image* ScreenUI::PutImage(Node* p, const std::string& name, float x, float y, float w, float h, std::shared_ptr<Sprite> sprite,
                          Color color, bool sliced) {
    Node* n = Box(p, name, x, y, w, h);
    auto& img = n->AddComponent<Image>();
    img.sprite = std::move(sprite);
    img.color = color;
    img.sliced = sliced;
    // Images ignore presses by default; ActionButton turns this on for its face, and Overlay sets
    // it on its scrim.
    img.raycastTarget = false;
    return &img;
}

Node* ScreenUI::Surface(Node* p, const std::string& name, float x, float y, float w, float h, Color color) {
    return &PutImage(p, name, x, y, w, h, SpriteFactory::RoundRect(), color, true)->GetNode();
}

// Every property is set before SetText, because the first SetText captures the font style and line
// spacing, and wrapping measures with the font size and overflow mode in force at that moment.
Text* ScreenUI::Label(Node* p, const std::string& value, float x, float y, float w, float h, const LabelStyle& style) {
    Node* n = Box(p, "Text", x, y, w, h);
    auto* t = &n->AddComponent<LocalizedLabel>();
    t->translate = style.localize;
    t->fontSize = style.size;
    t->fontStyle = style.bold ? FontStyle::Bold : FontStyle::Normal;
    t->color = style.color;
    t->alignment = style.anchor;
    t->horizontalOverflow = style.wrap ? Text::Overflow::Wrap : Text::Overflow::Overflow;
    t->verticalOverflow = true;
    t->raycastTarget = false;
    t->SetText(value);
    return t;
}

// The visible face is a child of the darker depth plate. The plate lies 5 lower and the face moves
// back up by 5, so with y = 54 the plate is at 59, the face is at 54, and a 5-pixel edge shows
// below. The returned button belongs to the face; to move or hide the whole widget, use the face's
// parent.
Button* ScreenUI::ActionButton(Node* p, const std::string& value, float x, float y, float w, float h, std::function<void()> action,
                               Color color, float size) {
    Node* depth = Surface(p, "Button depth", x, y + 5, w, h, ButtonDepth);
    Image* face = PutImage(depth, value, 0, -5, w, h, SpriteFactory::RoundRect(), color, true);
    face->raycastTarget = true;
    auto& button = face->GetNode().AddComponent<Button>();
    button.targetGraphic = face;
    button.colors.normal = {1, 1, 1, 1};
    button.colors.highlighted = {1.08f, 1.08f, 1.08f, 1};
    button.colors.pressed = {0.76f, 0.83f, 0.84f, 1};
    button.colors.selected = {1, 1, 1, 1};
    button.colors.disabled = {0.45f, 0.58f, 0.6f, 0.68f};
    Text* label = Label(&face->GetNode(), value, 0, 0, w, h,
                        {.size = size, .color = LayoutMath::LightFace(color) ? Ink : Snow, .anchor = TextAnchor::MiddleCenter, .bold = true});
    Stretch(&label->GetNode());
    FitWidth(label, w - 8);  // a long translation shrinks to the face rather than run past it
    // The click hook is looked up at press time, so one installed after the button was built still
    // applies. An empty action still makes the sound.
    button.AddListener([action = std::move(action)] {
        if (PlayClick())
            PlayClick()();
        else
            Audio::Play(Sfx::Click, 0.42f);
        if (action) action();
    });
    return &button;
}

void ScreenUI::Chip(Node* parent, IconId icon, const std::string& text, float x, float y, Color color) {
    Node* chip = Surface(parent, "Balance", x, y, 182, 51, Panel);
    PutImage(chip, "Icon", 12, 12, 26, 26, SpriteFactory::Icon(icon), color);
    Label(chip, text, 48, 0, 120, 51, {.size = 25, .color = Snow, .bold = true});
}

// Nests Scroll, Viewport and Content; LayoutSupportPage depends on this depth to get from the
// content back to the outer node. The content starts as large as the view.
Node* ScreenUI::Scroll(Node* parent, float x, float y, float width, float height) {
    Node* scroll = Box(parent, "Scroll", x, y, width, height);
    Node* viewport = Box(scroll, "Viewport", 0, 0, width, height);
    Stretch(viewport);
    // Fully transparent, but it accepts presses, so the gaps between the widgets in the view still
    // belong to it.
    auto& catcher = viewport->AddComponent<Image>();
    catcher.color = {1, 1, 1, 0};
    catcher.raycastTarget = true;
    viewport->AddComponent<RectMask>();
    Node* content = Box(viewport, "Content", 0, 0, width, height);
    auto& view = scroll->AddComponent<ChainedScrollRect>();
    view.content = content;
    view.viewport = viewport;
    view.vertical = true;
    view.scrollSensitivity = 40;
    return content;
}

// The font follows the button's size: 40 gives 0.55 * 40 = 22. The face would otherwise be named
// after its text, "i", hence the rename.
void ScreenUI::CardInfoButton(Node* parent, float x, float y, float size, std::function<void()> open, bool highlight) {
    Button* b = ActionButton(parent, "i", x, y, size, size, std::move(open), highlight ? Gold : Line,
                             static_cast<float>(RoundHalfEven(0.55 * size)));
    b->GetNode().SetName("Card information");
}

void ScreenUI::Awake() {
    KeelWrightApp::Initialize();
    Node& self = GetNode();
    // A layout on this node wins; otherwise the first one met among its descendants is kept.
    if ((_authored = self.GetComponent<SceneLayout>()) == nullptr)
        self.ForEachDescendant([this](Node& n) {
            if (!_authored) _authored = n.GetComponent<SceneLayout>();
        });
    if (_authored) _authored->GetNode().SetActive(false);

    _canvas = Node::Create("KeelWright Canvas", &self).get();
    _canvas->StretchToParent();
    auto* wash = &Node::Create("Ocean wash", _canvas)->AddComponent<Image>();
    wash->GetNode().StretchToParent();
    wash->sprite = SpriteFactory::Gradient(OceanTop, Ink);
    wash->raycastTarget = false;
    _backgroundArt = &Node::Create("Full bleed arena artwork", _canvas)->AddComponent<Image>();
    _backgroundShade = &Node::Create("Scene contrast", _canvas)->AddComponent<Image>();
    // Both layers stay hidden until Backdrop gives them sprites.
    for (Image* img : {_backgroundArt, _backgroundShade}) {
        img->GetNode().StretchToParent();
        img->raycastTarget = false;
        img->GetNode().SetActive(false);
    }
    _viewport = Node::Create("Safe area", _canvas).get();
    Root = Node::Create("960 x 1440 layout", _viewport).get();
    Root->anchorMin = Root->anchorMax = Root->pivot = {0.5f, 0.5f};
    Root->anchoredPosition = {0, 0};
    Root->sizeDelta = _designSize;
    Page = Box(Root, "Screen", 0, 0, _designSize.x, _designSize.y);
    Fx = &FxLayerView::Create(*Root);
    // _display starts at -1 by -1, so this first call isn't taken for an unchanged window. It may
    // reach LayoutSupportPage, which needs Root and Page to exist.
    Fit();
}

// Returns the slot held by the current services, by reference so that it can be assigned. While it
// is empty, Wallet reads the save.
std::function<ScreenUI::Balances()>& ScreenUI::ReadBalances() {
    return ServiceRegistry::Ensure(ServiceRegistry::Current().screenUi).readBalances;
}

std::function<void()>& ScreenUI::PlayClick() { return ServiceRegistry::Ensure(ServiceRegistry::Current().screenUi).playClick; }

void ScreenUI::Update(float dt) {
    Fit();
    if (EventSystem::Current().TakeBack()) OnBack();
    // When saving stops working the player hears it once, on whichever screen is showing.
    if (auto notice = SaveService::TakeNotice()) SaveNotice(*notice);
    // So does a player who chose Hebrew when its table is not where the game looks.
    if (Locale::TakeMissingTable()) MissingTableNotice();
    OnUpdate(dt);
}

// Searches from the newest dialog to the oldest, skipping those already gone. The holder is
// destroyed, not just the dialog, because the scrim is the dialog's sibling. One press does one
// thing: the header's action runs only when no dialog was closed.
void ScreenUI::OnBack() {
    for (auto it = _dialogs.rbegin(); it != _dialogs.rend(); ++it)
        if (auto dialog = it->lock(); dialog && !dialog->Destroyed()) {
            if (Node* holder = dialog->Parent()) holder->Destroy();
            return;
        }
    if (_back) _back();
}

// The height follows from the contents: the body box ends at 145 + 215 = 360, the button covers
// 370 to 450, and 30 remain below it.
void ScreenUI::MissingTableNotice() {
    Node* dialog = Overlay("Hebrew texts missing",
                           "The Hebrew table is missing from the game's resources, so texts stay in English. "
                           "Reinstall the game or set KEELWRIGHT_RESOURCES; the log names the folders searched.",
                           480);
    Node* holder = dialog->Parent();
    ActionButton(dialog, "GOT IT", 48, 370, 720, 80, [holder] { holder->Destroy(); }, Aqua);
}

void ScreenUI::SaveNotice(const std::string& sentence) {
    Node* dialog = Overlay("Progress not saved", sentence, 420);
    Node* holder = dialog->Parent();
    ActionButton(dialog, "GOT IT", 48, 310, 720, 80, [holder] { holder->Destroy(); }, Aqua);
}

// The order of steps matters. LayoutSupportPage may change the design size, so the scale is worked
// out after it, and dialogs come last because their scrims are measured through Root's new scale.
void ScreenUI::Fit() {
    const Rect safe = SafeBounds();
    const Vec2 display{static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    if (display == _display && safe == _safeArea) return;
    _display = display;
    _safeArea = safe;
    // A window without area is remembered but not laid out; the next real size differs from it and
    // gets through.
    if (display.x <= 0 || display.y <= 0) return;
    Vec2 aMin, aMax;
    LayoutMath::SafeAnchors(safe, display.x, display.y, aMin, aMax);
    _viewport->anchorMin = aMin;
    _viewport->anchorMax = aMax;
    _viewport->sizeDelta = {0, 0};
    _viewport->anchoredPosition = {0, 0};
    if (ScrollOnLandscape()) LayoutSupportPage();
    const float s = LayoutMath::FitScale(safe, DesignWidth(), DesignHeight());
    Root->localScale = {s, s, 1};
    // Dialogs are held weakly and don't remove themselves when closed, so dead entries are dropped
    // here.
    std::erase_if(_dialogs, [](const std::weak_ptr<Node>& d) { return !Node::Alive(d); });
    for (auto& d : _dialogs) FitDialog(d.lock().get());
}

void ScreenUI::FitDialog(Node* dialog) {
    if (!dialog) return;
    // Overlay gives the dialog coinciding anchors, so sizeDelta is its full size. The scale
    // applies to the whole dialog, which is why its contents can be added afterwards.
    const Vec2 size = dialog->sizeDelta;
    const float s = LayoutMath::DialogScale(DesignWidth(), DesignHeight(), size.x, size.y);
    dialog->localScale = {s, s, 1};
    if (Node* holder = dialog->Parent())
        if (Node* scrim = holder->FindPath("Scrim")) CoverWindow(scrim);
}

void ScreenUI::CoverWindow(Node* node) {
    // The node is stretched over its parent; its margins grow to the window's edges, so the
    // letterbox bands of a tall or wide window are covered too.
    const Node* parent = node->Parent();
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    if (!parent || w <= 0 || h <= 0) return;
    // The window's corners are converted to the parent's coordinates, then sorted by min and max
    // in case an axis is flipped.
    const Vec2 a = parent->ScreenToLocal({0, 0}), b = parent->ScreenToLocal({w, h});
    const Rect pr = parent->LocalRect();
    const Vec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    node->anchorMin = {0, 0};
    node->anchorMax = {1, 1};
    node->pivot = {0.5f, 0.5f};
    // With stretched anchors sizeDelta is added to the parent's size. If the parent is 960 wide
    // from -480 and the window spans -600 to 600, the extra width is 1200 - 960 = 240 and the
    // offset is 0.
    node->sizeDelta = {std::max(0.0f, (hi.x - lo.x) - pr.w), std::max(0.0f, (hi.y - lo.y) - pr.h)};
    node->anchoredPosition = {(lo.x + hi.x) / 2 - (pr.x + pr.w / 2), (lo.y + hi.y) / 2 - (pr.y + pr.h / 2)};
}

void ScreenUI::SetDesignSize(float width, float height) {
    _designSize = {width, height};
    Root->sizeDelta = _designSize;
    // An impossible display size makes Fit run although the window is the same. Where
    // ScrollOnLandscape() is true, Fit replaces the size given here with the one LayoutSupportPage
    // chooses.
    _display = {-1, -1};
    Fit();
}

// Switches a support page between two homes. In landscape the page keeps its 960 by 1440 size
// inside a scroll frame as tall as the canvas; in portrait it sits directly under Root. Repeated
// calls in landscape reuse the frame and change only its size.
void ScreenUI::LayoutSupportPage() {
    if (Landscape()) {
        _designSize = LayoutMath::LandscapeDesignSize(SafeAspect());
        Root->sizeDelta = _designSize;
        if (!_pageFrame || _pageFrame->Destroyed()) {
            Node* content = Scroll(Root, 270, 0, 960, _designSize.y);
            _pageFrame = content->Parent()->Parent();
            _pageFrame->SetAsFirstSibling();
            Place(content, 0, 0, 960, 1440);
            Page->SetParent(content);
            Place(Page, 0, 0, 960, 1440);
        } else {
            _pageFrame->sizeDelta = {960, _designSize.y};
        }
    } else {
        _designSize = {Width, Height};
        Root->sizeDelta = _designSize;
        if (_pageFrame) {
            // Page has to leave the frame first, or it would be destroyed along with it.
            Page->SetParent(Root, 0);
            Place(Page, 0, 0, 960, 1440);
            _pageFrame->Destroy();
            _pageFrame = nullptr;
        }
    }
}

// Replaces the page with an empty one, so pointers to widgets on the old page must not be used
// afterwards. Open dialogs hang under Root and stay.
void ScreenUI::ResetPage() {
    if (_pageFrame) {
        _pageFrame->Destroy();
        _pageFrame = nullptr;
    }
    if (Page) Page->Destroy();
    Page = Box(Root, "Screen", 0, 0, _designSize.x, _designSize.y);
    // The new page is added last, so it moves ahead of the effects layer and any open dialogs in
    // Root's child order.
    Page->SetAsFirstSibling();
    // _pageFrame is null by now, so in landscape this builds a fresh frame around the new page.
    if (ScrollOnLandscape()) LayoutSupportPage();
}

// Authored rectangles apply only when the design size equals the layout's reference size; the
// squared distance allows for float error of about 0.00001. Otherwise, or when the slot is absent,
// the target keeps the rectangle set in code.
void ScreenUI::UseAuthoredSlot(Node* target, const std::string& key) {
    if (!_authored || !target) return;
    const float dx = _authored->referenceSize.x - _designSize.x, dy = _authored->referenceSize.y - _designSize.y;
    if (dx * dx + dy * dy >= 1e-10f) return;
    Rect r;
    if (_authored->TryGet(key, r)) Place(target, r.x, r.y, r.w, r.h);
}

void ScreenUI::Backdrop(std::shared_ptr<Sprite> arenaArt, float shade) {
    _backgroundArt->sprite = std::move(arenaArt);
    _backgroundShade->sprite = SpriteFactory::Gradient({0.01f, 0.05f, 0.09f, shade}, Ink);
    _backgroundArt->GetNode().SetActive(true);
    _backgroundShade->GetNode().SetActive(true);
}

void ScreenUI::Header(const std::string& eyebrow, const std::string& title, std::function<void()> back) {
    // Copied here because the button below takes the original; OnBack uses this copy.
    _back = back;
    ActionButton(Page, "BACK", 48, 54, 114, 62, std::move(back), Panel, 24);
    Label(Page, eyebrow, 186, 50, 680, 30, {.size = 20, .color = Aqua, .bold = true});
    Label(Page, title, 186, 83, 700, 65, {.size = 51, .color = Snow, .bold = true});
    PutImage(Page, "Rule", 48, 172, 864, 2, SpriteFactory::White(), Line);
}

// Chips are 182 wide and start 196 apart (48, 244, 440), which leaves gaps of 14. The trophy chip
// shows the online count when a ranked server is configured.
void ScreenUI::Wallet(float y) {
    Balances b;
    if (ReadBalances()) {
        b = ReadBalances()();
    } else {
        const SaveData& d = SaveService::Data();
        b = {d.coins, d.gems, d.trophies, d.onlineTrophies};
    }
    Chip(Page, IconId::Coin, FormatThousands(b.coins), 48, y, Gold);
    Chip(Page, IconId::Gem, FormatThousands(b.gems), 244, y, Aqua);
    Chip(Page, IconId::Trophy, FormatThousands(KeelWrightApp::RankedServerConfigured() ? b.onlineTrophies : b.trophies), 440, y,
         Coral);
}

// Returns the dialog panel, not the holder, so callers close it through Parent(). The scrim takes
// presses, which keeps them from the page behind.
Node* ScreenUI::Overlay(const std::string& title, const std::string& body, float height) {
    Node* holder = Node::Create(title, Root).get();
    holder->StretchToParent();
    auto& scrim = Node::Create("Scrim", holder)->AddComponent<Image>();
    scrim.GetNode().StretchToParent();
    scrim.sprite = SpriteFactory::White();
    scrim.color = Scrim;
    scrim.raycastTarget = true;
    Node* dialog = &PutImage(holder, "Dialog", 0, 0, 816, height, SpriteFactory::RoundRect(), Panel, true)->GetNode();
    dialog->anchorMin = dialog->anchorMax = dialog->pivot = {0.5f, 0.5f};
    dialog->anchoredPosition = {0, 0};
    _dialogs.push_back(dialog->weak_from_this());
    FitDialog(dialog);
    Label(dialog, title, 46, 42, 724, 78,
          {.size = 56, .color = Snow, .anchor = Leading(TextAnchor::MiddleLeft), .bold = true});
    if (!body.empty())
        Label(dialog, body, 48, 145, 720, 215,
              {.size = 30, .color = Muted, .anchor = Leading(TextAnchor::UpperLeft), .wrap = true});
    return dialog;
}

}  // namespace keelwright

namespace keelwright {

// Unlike Overlay, this returns the holder. An id without a definition falls back to its enum name
// and the Aqua accent, and one without a rule shows a cost of 0.
Node* ScreenUI::CardDetails(CardId id, bool clockRunning, std::function<void()> closed, bool allowPurchase) {
    const CardRule* rule = CardRules::Find(id);
    const CardDef* def = ContentDatabase::Card(id);
    const std::string title = def && !def->displayName.empty() ? def->displayName : std::string(EnumText(id));
    const Color accent = def ? def->accent : Aqua;
    Node* dialog = Overlay(title, "", 750);
    Node* holder = dialog->Parent();
    std::shared_ptr<Sprite> picture;
    if (def && !def->iconOverride.empty())
        if (auto texture = Resources::LoadTexture(def->iconOverride))
            picture = Sprite::FromTexture(texture, 0, def->iconOverride);
    // Reached when there is no override or its texture didn't load.
    if (!picture) picture = SpriteFactory::CardArt(id);
    Image* art = PutImage(dialog, "Card illustration", 49, 129, 92, 92, picture, accent);
    art->preserveAspect = true;
    Label(dialog, std::to_string(rule ? rule->cost : 0) + " ENERGY TO PLAY", 155, 131, 602, 45,
          {.size = 34, .color = Gold});
    Label(dialog, rule && rule->endsTurn ? "ENDS YOUR TURN" : "YOU CAN STILL FIRE", 155, 175, 602, 45,
          {.size = 25, .color = Aqua});
    Box(dialog, "Animated card preview", 48, 242, 348, 348)->AddComponent<CardPreview>().Setup(id, accent);
    // The longer effects (five lines in landscape) shrink so they end above the hint below them.
    const TextAnchor upper = Leading(TextAnchor::UpperLeft);
    // The label starts empty because FitHeight sets the text. The limits keep the blocks apart:
    // the effect ends at 252 + 129 = 381, above the target text at 396, which ends at 509, above
    // the timer note at 521.
    FitHeight(*Label(dialog, "", 428, 252, 326, 129, {.size = 29, .color = Snow, .anchor = upper, .wrap = true}),
              std::string(CardGuide::Effect(id)), 129, 18);
    FitHeight(*Label(dialog, "", 428, 396, 326, 113, {.size = 25, .color = Muted, .anchor = upper, .wrap = true}),
              std::string(CardGuide::Target(id)), 113, 16);
    if (clockRunning)
        Label(dialog, "The match timer is still running.", 428, 521, 326, 53,
              {.size = 22, .color = Gold, .anchor = TextAnchor::UpperLeft, .bold = true, .wrap = true});
    // Both buttons share this closure. The weak pointer lets it run after the holder has gone, and
    // closed is called either way, once the dialog has been destroyed.
    std::weak_ptr<Node> weak = holder->weak_from_this();
    auto close = [weak, closed] {
        if (auto h = weak.lock(); h && !h->Destroyed()) h->Destroy();
        if (closed) closed();
    };
    const std::string key = std::string(EnumText(id));
    int32_t price = 0;
    CurrencyType currency = CurrencyType::Coins;
    // The tests run left to right, so currency and price are compared only after TryGetPrice has
    // succeeded.
    const bool buyable = allowPurchase && CardRules::IsExpansion(id) && !ShopService::IsOwned(id) &&
                         ShopService::TryGetPrice(CosmeticKind::Card, key, currency, price) &&
                         currency == CurrencyType::Coins && price > 0;
    if (buyable) {
        Text* feedback = Label(dialog, "", 48, 599, 720, 42, {.size = 24, .color = Gold});
        ActionButton(dialog, "BUY  \xE2\x80\xA2  " + std::to_string(price) + " COINS", 281, 648, 487, 66,
                     [key, feedback, close] {
                         std::string error;
                         if (ShopService::TryBuy(CosmeticKind::Card, key, error)) {
                             Audio::Play(Sfx::Unlock, 1.0f);
                             close();
                         } else {
                             // A refused purchase leaves the dialog open and shows the shop's
                             // reason above the buttons.
                             feedback->SetText(error);
                         }
                     },
                     Gold, 27);
    }
    // With a purchase on offer this button ends at 48 + 215 = 263, leaving 18 before the other at
    // 281, which ends at 768. Alone it fills the same span, 48 to 768.
    ActionButton(dialog, "GOT IT", 48, 648, buyable ? 215.0f : 720.0f, 66, close, Aqua, 30);
    return holder;
}

}  // namespace keelwright
