/*
 * Holds the logic of two interactive widgets, a text field and a slider. Text edits and slider
 * drags both end in SetValue, which limits the value, stores it, redraws through Refresh and then
 * calls onValueChanged, so a callback already reads the new value. The text field ties its focus
 * to the EventSystem selection, and typing and Backspace work at the end of the text.
 */
#include "engine/InputField.h"

#include <SDL.h>

#include <cmath>

#include "core/Clock.h"

namespace keelwright {

size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void InputField::SetValue(std::string value) {
    if (characterLimit > 0) {
        // Cut at a code point boundary.
        size_t count = 0, i = 0;
        // With a limit of 2, "aéb" (bytes 61 C3 A9 62) stops at i = 3, so the two bytes of é stay
        // together.
        for (; i < value.size(); ++i) {
            if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) {
                if (count == static_cast<size_t>(characterLimit)) break;
                ++count;
            }
        }
        value.resize(i);
    }
    if (value == _value) return;
    _value = std::move(value);
    Refresh();
    if (onValueChanged) onValueChanged(_value);
}

void InputField::Refresh() {
    std::string shown = password ? std::string(Utf8Length(_value), '*') : _value;
    if (_focused && std::fmod(Clock::RealtimeSinceStartup(), 1.0) < 0.5) shown += "|";
    // Compares with the component's own text too, so a textComponent assigned or changed elsewhere
    // is brought back in line.
    if (shown != _shown || (textComponent && textComponent->GetText() != shown)) {
        _shown = shown;
        if (textComponent) textComponent->SetText(shown);
    }
    if (placeholder) placeholder->GetNode().SetActive(_value.empty() && !_focused);
}

void InputField::Update(float) { Refresh(); }

void InputField::OnPointerClick(PointerEvent& ev) {
    if (!ev.IsPrimary()) return;
    EventSystem::Current().Select(&GetNode());
}

void InputField::OnSelect() {
    _focused = true;
    SDL_StartTextInput();
    Refresh();
}

void InputField::OnDeselect() {
    if (!_focused) return;
    _focused = false;
    SDL_StopTextInput();
    Refresh();
    if (onEndEdit) onEndEdit(_value);
}

void InputField::OnDisable() {
    // The selection goes first: OnDeselect returns early once _focused is false and would then
    // skip SDL_StopTextInput and onEndEdit.
    if (_focused && EventSystem::Current().Selected() == &GetNode()) EventSystem::Current().Select(nullptr);
    _focused = false;
}

void InputField::OnTextInput(const std::string& utf8) {
    std::string clean;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
    // characterLimit may have been lowered below the current length; returning here keeps typing
    // from cutting the existing text.
    if (characterLimit > 0 && Utf8Length(_value) >= static_cast<size_t>(characterLimit)) return;
    SetValue(_value + clean);
}

void InputField::OnKey(Key key) {
    if (key == Key::Backspace && !_value.empty()) {
        // Steps back over continuation bytes: for "aé" i goes from 2 to 1 and "a" remains.
        size_t i = _value.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(_value[i]) & 0xC0) == 0x80) --i;
        SetValue(_value.substr(0, i));
    } else if (key == Key::Enter) {
        EventSystem::Current().Select(nullptr);
    }
}

float Slider::NormalizedValue() const {
    if (maxValue <= minValue) return 0;
    return std::clamp((_value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetValue(float v) {
    // std::clamp needs its low bound first, so reversed minValue and maxValue are put in order.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) v = std::round(v);
    if (v == _value) {
        Refresh();
        return;
    }
    _value = v;
    Refresh();
    if (onValueChanged) onValueChanged(_value);
}

void Slider::Refresh() {
    const float t = NormalizedValue();
    if (fillRect) {
        fillRect->anchorMin = {0, 0};
        fillRect->anchorMax = {t, 1};
        fillRect->sizeDelta = {0, 0};
        fillRect->anchoredPosition = {0, 0};
    }
    if (handleRect) {
        handleRect->anchorMin = {t, 0};
        handleRect->anchorMax = {t, 1};
        handleRect->anchoredPosition = {0, 0};
    }
}

void Slider::FromPointer(const PointerEvent& ev) {
    if (!interactable || !ev.IsPrimary()) return;
    const Rect r = GetNode().LocalRect();
    if (r.w <= 0) return;
    // For a node 200 wide with pivot 0.5, r.x is -100 and a local x of 50 gives t = 0.75.
    const float t = std::clamp((GetNode().ScreenToLocal(ev.position).x - r.x) / r.w, 0.0f, 1.0f);
    SetValue(minValue + t * (maxValue - minValue));
}

}  // namespace keelwright
