#pragma once

#include <functional>
#include <vector>

#include "engine/Graphics.h"
#include "engine/Input.h"

namespace keelwright {

// Tints of a control's five states, multiplied into its target graphic.
struct ColorBlock {
    Color normal{1, 1, 1, 1};
    Color highlighted{0.96f, 0.96f, 0.96f, 1};
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color selected{0.96f, 0.96f, 0.96f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

// A clickable control: hover and press tints (hover for the mouse only), a disabled look, and click
// listeners called in the order they were added.
class Button : public Component {
public:
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };

    Graphic* targetGraphic = nullptr;
    ColorBlock colors;
    bool interactable = true;
    std::vector<std::function<void()>> onClick;

    void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
    // Interactable itself and under no group that forbids interaction.
    bool IsInteractable() const;
    State CurrentState() const;

    void Awake() override;
    void Update(float) override { ApplyTint(); }
    void OnDisable() override;
    unsigned HandledPointerEvents() const override {
        return PointerDown | PointerUp | PointerClick | PointerEnter | PointerExit;
    }
    void OnPointerDown(PointerEvent& ev) override;
    void OnPointerUp(PointerEvent& ev) override;
    void OnPointerClick(PointerEvent& ev) override;
    void OnPointerEnter(PointerEvent& ev) override;
    void OnPointerExit(PointerEvent& ev) override;

private:
    void ApplyTint();
    bool _hovered = false;
    bool _pressed = false;
};

}  // namespace keelwright
