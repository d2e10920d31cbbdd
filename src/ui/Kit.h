#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Button.h"
#include "engine/Graphics.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "engine/Texture.h"
#include "ui/ArtSource.h"

namespace keelwright {

// The widget builders the battle screen draws with: rectangles in design pixels from the parent's
// top-left corner, y down. (The shared screen kit offers the same builders; these stand in for it
// until every screen moves onto one base class.)
namespace kit {

Color Hex(std::string_view hex);
extern const Color Ink, Panel, Line, Snow, Muted, Aqua, Gold, Coral;

// Generated pictures as drawable sprites, cached by identity for the process.
std::shared_ptr<Sprite> Art(const ArtPicture& picture);
inline std::shared_ptr<Sprite> Icon(IconId id) { return Art(ArtSource::Icon(id)); }

Node* Box(Node* parent, const std::string& name, float x, float y, float w, float h);
void Place(Node* node, float x, float y, float w, float h);
void Stretch(Node* node);
Image* PutImage(Node* parent, const std::string& name, float x, float y, float w, float h,
                std::shared_ptr<Sprite> sprite, Color color, bool sliced = false);
Image* Surface(Node* parent, const std::string& name, float x, float y, float w, float h, Color color);
Text* Label(Node* parent, const std::string& value, float x, float y, float w, float h, float size, Color color,
            TextAnchor anchor = TextAnchor::MiddleCenter, bool bold = false, bool wrap = false);
// A raised button; its face is the node named `value` (the returned button's node).
Button* ActionButton(Node* parent, const std::string& value, float x, float y, float w, float h,
                     std::function<void()> action, Color color, float size);
Button* CardInfoButton(Node* parent, float x, float y, float size, std::function<void()> open, bool highlight);

}  // namespace kit

// Forwards one chart's pointer events: down, click and begin-drag for the primary button only,
// drag and drop for any pointer, hover only for the mouse.
class GridInput : public Component {
public:
    std::function<void()> Click;
    std::function<void(PointerEvent&)> ClickWithPointer, Down, Begin, Move, Drop;
    std::function<void()> Enter, Exit;

    unsigned HandledPointerEvents() const override;
    void OnPointerDown(PointerEvent& e) override;
    void OnPointerClick(PointerEvent& e) override;
    void OnBeginDrag(PointerEvent& e) override;
    void OnDrag(PointerEvent& e) override;
    void OnEndDrag(PointerEvent& e) override;
    void OnPointerEnter(PointerEvent& e) override;
    void OnPointerExit(PointerEvent& e) override;
};

// Draws an effects layer's particles over the node it sits on (a node the size of the design canvas).
class FxView : public Graphic {
public:
    FxHost* host = nullptr;
    FxView() { raycastTarget = false; }
    void Draw(Renderer2D& r, float alpha) override;
};

}  // namespace keelwright
