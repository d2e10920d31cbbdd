/*
 * Turns generated pictures into cached sprites and builds nodes, images, text and buttons from
 * them. The builders stack: Box creates a node and Place positions it, PutImage and Label attach a
 * graphic to such a node, and Surface, ActionButton and CardInfoButton combine those. GridInput
 * passes pointer events on to whichever callbacks are set. FxView draws particles as rotated quads
 * and takes their sprites from the same Art cache as the widgets.
 */
#include "ui/Kit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "assetsgen/AudioService.h"

namespace keelwright {
namespace kit {

Color Hex(std::string_view hex) { return Color::TryParseHtml(hex).value_or(Color::White()); }
const Color Ink = Hex("#071923"), Panel = Hex("#102C37"), Line = Hex("#25505A"), Snow = Hex("#F4F8EA"),
            Muted = Hex("#A9C5C9"), Aqua = Hex("#59D8CD"), Gold = Hex("#F1C567"), Coral = Hex("#FF816A");

// Returns null for a picture without identity or pixels, with an empty size, or whose byte count
// isn't four per pixel (64 x 64 needs 16384). Nulls aren't cached, so the checks run again on the
// next call. A hit looks at the identity alone: a new border, rect or scale under a known identity
// has no effect, and all callers share one sprite object.
std::shared_ptr<Sprite> Art(const ArtPicture& p) {
    struct Entry {
        // Held so that the picture's owner outlives the entry and the address used as key can't
        // pass to another picture.
        std::shared_ptr<const void> holder;
        std::shared_ptr<Sprite> sprite;
    };
    static std::unordered_map<const void*, Entry> cache;
    if (!p.identity || !p.pixels || p.width <= 0 || p.height <= 0) return nullptr;
    if (p.pixels->size() != size_t(p.width) * size_t(p.height) * 4) {
        std::fprintf(stderr, "[Art] picture %s has %zu bytes for %d x %d\n", p.name.c_str(), p.pixels->size(), p.width,
                     p.height);
        return nullptr;
    }
    auto it = cache.find(p.identity);
    if (it != cache.end()) return it->second.sprite;
    auto texture = Texture::FromPixels(p.width, p.height, *p.pixels, p.repeat, p.name);
    auto sprite = Sprite::FromTexture(texture, p.border, p.name);
    // A positive w and h select part of the texture; otherwise the rect from FromTexture stays.
    if (p.w > 0 && p.h > 0) sprite->rect = {p.x, p.y, p.w, p.h};
    sprite->pixelsPerUnit = p.pixelsPerUnit;
    if (std::getenv("KW_ART_DEBUG")) std::fprintf(stderr, "art %s %dx%d rect %g %g %g %g border %d ppu %g rep %d\n", p.name.c_str(), p.width, p.height, p.x, p.y, p.w, p.h, p.border, p.pixelsPerUnit, int(p.repeat));
    cache.emplace(p.identity, Entry{p.holder, sprite});
    return sprite;
}

Node* Box(Node* parent, const std::string& name, float x, float y, float w, float h) {
    auto n = Node::Create(name, parent);
    Place(n.get(), x, y, w, h);
    // The local reference ends here, so the pointer is good only while the parent keeps the node.
    return n.get();
}

void Place(Node* n, float x, float y, float w, float h) {
    n->anchorMin = n->anchorMax = {0.0f, 1.0f};
    n->pivot = {0.0f, 1.0f};
    // Anchors and pivot are both the top-left corner and node y runs up, so a y of 30 becomes -30.
    n->anchoredPosition = {x, -y};
    n->sizeDelta = {w, h};
}

void Stretch(Node* n) { n->StretchToParent(); }

Image* PutImage(Node* parent, const std::string& name, float x, float y, float w, float h,
                std::shared_ptr<Sprite> sprite, Color color, bool sliced) {
    Node* n = Box(parent, name, x, y, w, h);
    auto& im = n->AddComponent<Image>();
    im.sprite = std::move(sprite);
    im.color = color;
    im.sliced = sliced;
    // Pictures don't catch the pointer unless a caller turns this back on, as ActionButton does
    // for its face.
    im.raycastTarget = false;
    return &im;
}

Image* Surface(Node* parent, const std::string& name, float x, float y, float w, float h, Color color) {
    return PutImage(parent, name, x, y, w, h, Art(ArtSource::RoundRect()), color, true);
}

Text* Label(Node* parent, const std::string& value, float x, float y, float w, float h, float size, Color color,
            TextAnchor anchor, bool bold, bool wrap) {
    Node* n = Box(parent, "Text", x, y, w, h);
    auto& t = n->AddComponent<Text>();
    t.SetText(value);
    t.fontSize = size;
    t.color = color;
    t.alignment = anchor;
    t.fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    t.horizontalOverflow = wrap ? Text::Overflow::Wrap : Text::Overflow::Overflow;
    t.verticalOverflow = true;
    return &t;
}

Button* ActionButton(Node* parent, const std::string& value, float x, float y, float w, float h,
                     std::function<void()> action, Color color, float size) {
    // The depth image sits 5 lower and the face, its child, goes 5 back up: the face lands exactly
    // at x, y and a dark lip of 5 shows beneath it. To move the whole button, move the depth node,
    // not the returned button's node.
    Image* depth = Surface(parent, "Button depth", x, y + 5, w, h, Hex("#091F27"));
    Image* face = Surface(&depth->GetNode(), value, 0, -5, w, h, color);
    face->raycastTarget = true;
    auto& b = face->GetNode().AddComponent<Button>();
    b.targetGraphic = face;
    b.colors.normal = {1, 1, 1, 1};
    b.colors.highlighted = {1.08f, 1.08f, 1.08f, 1};
    b.colors.pressed = {0.76f, 0.83f, 0.84f, 1};
    b.colors.selected = {1, 1, 1, 1};
    b.colors.disabled = {0.45f, 0.58f, 0.6f, 0.68f};
    // Weighted brightness picks the label colour: Gold comes to about 0.78 and gets Ink, Line to
    // about 0.27 and gets Snow. LayoutMath::LightFace holds the same weights and threshold, so
    // change both together.
    const bool light = 0.299f * color.r + 0.587f * color.g + 0.114f * color.b > 0.47f;
    Label(&face->GetNode(), value, 0, 0, w, h, size, light ? Ink : Snow, TextAnchor::MiddleCenter, true, true);
    // The click sounds before the action runs, and also when the action is empty.
    b.AddListener([action = std::move(action)] {
        Audio::Play(Sfx::Click, 0.42f);
        if (action) action();
    });
    return &b;
}

Button* CardInfoButton(Node* parent, float x, float y, float size, std::function<void()> open, bool highlight) {
    Button* b = ActionButton(parent, "i", x, y, size, size, std::move(open), highlight ? Gold : Line,
                             std::nearbyint(0.55f * size));
    // ActionButton named the node after its label, "i"; this gives it a telling name.
    b->GetNode().SetName("Card information");
    return b;
}

}  // namespace kit

// One flag for each handler overridden below; keep the two in step.
unsigned GridInput::HandledPointerEvents() const {
    return PointerDown | PointerClick | PointerBeginDrag | PointerDrag | PointerEndDrag | PointerEnter | PointerExit;
}
void GridInput::OnPointerDown(PointerEvent& e) {
    if (e.IsPrimary() && Down) Down(e);
}
void GridInput::OnPointerClick(PointerEvent& e) {
    if (!e.IsPrimary()) return;
    if (Click) Click();
    if (ClickWithPointer) ClickWithPointer(e);
}
void GridInput::OnBeginDrag(PointerEvent& e) {
    if (e.IsPrimary() && Begin) Begin(e);
}
void GridInput::OnDrag(PointerEvent& e) {
    // No primary check here or in OnEndDrag, so Move and Drop can arrive without a Begin before
    // them.
    if (Move) Move(e);
}
void GridInput::OnEndDrag(PointerEvent& e) {
    if (Drop) Drop(e);
}
void GridInput::OnPointerEnter(PointerEvent& e) {
    if (e.IsMouse() && Enter) Enter();
}
void GridInput::OnPointerExit(PointerEvent& e) {
    if (e.IsMouse() && Exit) Exit();
}

void FxView::Draw(Renderer2D& r, float alpha) {
    if (!host) return;
    const Node& n = GetNode();
    const Affine m = n.LocalToScreen();
    const Rect local = n.LocalRect();  // the canvas: x from local.x, y up from local.y
    host->Visit([&](const FxParticleView& p) {
        if (!p.sprite || p.width <= 0 || p.height <= 0) return;
        auto sprite = kit::Art(ArtSource::From(p.sprite));
        if (!sprite) return;
        // Particle y runs down from the top edge while local y runs up, hence the flip; the angle
        // below is negated for the same reason, so a positive rotation turns clockwise.
        const Vec2 c{local.x + p.x, local.y + local.h - p.y};
        const float rad = -p.rotation * 3.14159265f / 180.0f;
        const float cs = std::cos(rad), sn = std::sin(rad);
        const float hw = p.width * 0.5f, hh = p.height * 0.5f;
        const Vec2 offs[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        Vec2 corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = m.Apply({c.x + offs[i].x * cs - offs[i].y * sn, c.y + offs[i].x * sn + offs[i].y * cs});
        const Texture& t = *sprite->texture;
        const float tw = float(t.Width()), th = float(t.Height());
        const Rect sr = sprite->rect;
        // Listed in the order of the corners, from bottom-left round to top-left. Texture v runs
        // down, so the bottom corners take YMax.
        const Vec2 uv[4] = {{sr.x / tw, sr.YMax() / th}, {sr.XMax() / tw, sr.YMax() / th}, {sr.XMax() / tw, sr.y / th},
                            {sr.x / tw, sr.y / th}};
        Color col = p.color;
        col.a *= alpha;
        r.Quad(sprite->texture, corners, uv, col);
    });
}

}  // namespace keelwright
