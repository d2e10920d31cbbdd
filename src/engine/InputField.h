#pragma once

#include <functional>
#include <string>

#include "engine/Input.h"
#include "engine/Text.h"

namespace keelwright {

// A one-line text field: focus on click, typed text up to `characterLimit` code points (0: no
// limit), masked with '*' for passwords, a placeholder while empty, a blinking caret while focused.
class InputField : public Component, public ITextInputTarget {
public:
    Text* textComponent = nullptr;
    Text* placeholder = nullptr;
    int characterLimit = 0;
    bool password = false;
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onEndEdit;

    const std::string& Value() const { return _value; }
    void SetValue(std::string value);
    bool Focused() const { return _focused; }

    void Update(float dt) override;
    void OnDisable() override;
    unsigned HandledPointerEvents() const override { return PointerClick; }
    void OnPointerClick(PointerEvent& ev) override;
    void OnTextInput(const std::string& utf8) override;
    void OnKey(Key key) override;
    void OnSelect() override;
    void OnDeselect() override;

private:
    void Refresh();
    std::string _value;
    bool _focused = false;
    std::string _shown;
};

// A horizontal slider: pressing or dragging sets the value from the pointer's place along it.
class Slider : public Component {
public:
    Node* fillRect = nullptr;
    Node* handleRect = nullptr;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    std::function<void(float)> onValueChanged;

    float Value() const { return _value; }
    void SetValue(float v);
    float NormalizedValue() const;

    void Start() override { Refresh(); }
    unsigned HandledPointerEvents() const override {
        return PointerDown | PointerPotentialDrag | PointerBeginDrag | PointerDrag | PointerEndDrag;
    }
    void OnPointerDown(PointerEvent& ev) override { FromPointer(ev); }
    void OnInitializePotentialDrag(PointerEvent& ev) override { ev.useDragThreshold = false; }
    void OnDrag(PointerEvent& ev) override { FromPointer(ev); }

private:
    void FromPointer(const PointerEvent& ev);
    void Refresh();
    float _value = 0;
};

// Counts UTF-8 code points.
size_t Utf8Length(const std::string& s);

}  // namespace keelwright
