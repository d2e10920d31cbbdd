#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Geometry.h"
#include "engine/Routine.h"
#include "ui/Easing.h"

namespace keelwright {

class CanvasGroup;
class Graphic;
class Node;
class Text;

// Animates one value over real time with an eased progress, and runs delayed actions. Every tween
// is a routine on the hidden persistent host "[Tween]"; it ends silently (no more callbacks) when
// its owner is destroyed or it is stopped.
class Tween {
public:
    static float Evaluate(Ease e, float t) { return EaseValue(e, t); }

    static RoutineHandle To(Node* owner, float duration, std::function<void(float)> onUpdate,
                            std::function<void()> onDone = {}, Ease ease = Ease::OutCubic, float delay = 0);
    // Calls `action` once `seconds` of real time have passed (at once when seconds ≤ 0).
    static RoutineHandle Delay(float seconds, std::function<void()> action);
    // The same, skipped when `owner` is destroyed first (a screen's delayed work).
    static RoutineHandle Delay(Node* owner, float seconds, std::function<void()> action);
    static void Stop(const RoutineHandle& c);

    static RoutineHandle Scale(Node* t, float from, float to, float duration, Ease ease = Ease::OutBack,
                               std::function<void()> onDone = {}, float delay = 0);
    // Pulses the scale around the node's resting scale; a new punch on the same node first ends the
    // running one and restores that scale, so overlapping punches never leave it enlarged.
    static RoutineHandle Punch(Node* t, float strength = 0.12f, float duration = 0.22f);
    static RoutineHandle Move(Node* rt, Vec2 from, Vec2 to, float duration, Ease ease = Ease::OutCubic,
                              std::function<void()> onDone = {}, float delay = 0);
    static RoutineHandle Fade(CanvasGroup* g, float from, float to, float duration, std::function<void()> onDone = {},
                              float delay = 0, Ease ease = Ease::Linear);
    static RoutineHandle FadeGraphic(Graphic* g, float toAlpha, float duration, std::function<void()> onDone = {});
    static RoutineHandle ColorTo(Graphic* g, Color to, float duration, Ease ease = Ease::Linear);
    static RoutineHandle Count(Text* label, int from, int to, float duration, std::function<std::string(int)> format);
    // Jitters around the resting position; like Punch, a new shake first restores that position.
    static RoutineHandle Shake(Node* rt, float magnitude, float duration);

    // The host, created on first use.
    static RoutineHost& Host();
    static bool HostExists();
};

// "N0": thousands separators, no decimals (1234567 → "1,234,567").
std::string FormatThousands(long long value);

}  // namespace keelwright
