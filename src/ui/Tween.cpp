/*
 * Runs timed animations as coroutines on one shared host node, feeding eased progress to a
 * callback until the time is up. The typed helpers write the start value or capture the current
 * one, then hand a small lambda to To, which starts Run; Delay starts RunDelay instead. The
 * lambdas hold raw pointers, so they depend on the owner check that Run makes before it calls
 * them. Punch and Shake also record themselves in per-node tables in TweenState, which lets a
 * later call on the same node find the running one, stop it and put the resting value back.
 */
#include "ui/Tween.h"

#include <cmath>
#include <random>
#include <unordered_map>

#include "core/Clock.h"
#include "core/ServiceRegistry.h"
#include "engine/Engine.h"
#include "engine/Graphics.h"
#include "engine/Text.h"

namespace keelwright {

namespace {

// `hasOwner` is passed apart from `owner` because an empty weak pointer alone could mean either
// "no owner was given" or "the owner is gone". A tween without an owner runs until it finishes or
// is stopped.
Routine Run(std::weak_ptr<Node> owner, bool hasOwner, float duration, std::function<void(float)> onUpdate,
            std::function<void()> onDone, Ease ease, float delay) {
    auto gone = [&] { return hasOwner && !Node::Alive(owner); };
    if (delay > 0) {
        float waited = 0;
        while (waited < delay) {
            if (gone()) co_return;
            waited += Clock::UnscaledDeltaTime();
            co_await NextFrame{};
        }
    }
    float elapsed = 0;
    // The last pass can go beyond the end: with a duration of 0.1 and frames of 0.04 the ratios
    // are 0.4, 0.8 and 1.2. The plain 1.0 sent after the loop is what lands the value on its
    // target. A duration of 0 skips the loop and goes straight to that final update.
    while (elapsed < duration) {
        if (gone()) co_return;
        elapsed += Clock::UnscaledDeltaTime();
        if (onUpdate) onUpdate(EaseValue(ease, duration > 0 ? elapsed / duration : 1.0f));
        co_await NextFrame{};
    }
    // The owner may have been destroyed during the last wait, so it is checked again before the
    // final callbacks.
    if (gone()) co_return;
    if (onUpdate) onUpdate(1.0f);
    if (onDone) onDone();
}

Routine RunDelay(std::weak_ptr<Node> owner, bool hasOwner, float seconds, std::function<void()> action) {
    float waited = 0;
    while (waited < seconds) {
        waited += Clock::UnscaledDeltaTime();
        co_await NextFrame{};
        // Checked after the wait and before the loop can end, so the action does not run for an
        // owner destroyed during the last frame.
        if (hasOwner && !Node::Alive(owner)) co_return;
    }
    if (action) action();
}

std::weak_ptr<Node> WeakOf(Node* n) { return n ? n->weak_from_this() : std::weak_ptr<Node>{}; }

// The one running pulse (or shake) of each node and the value it rests at.
template <class Value>
struct Running {
    // The tables are keyed by raw address; this weak pointer tells whether the address still
    // belongs to the node that was recorded.
    std::weak_ptr<Node> node;
    RoutineHandle handle;
    Value base;
};

}  // namespace

// The tweens' runner, each node's running pulse and shake, and the shakes' generator, owned by the
// installed services.
struct TweenState {
    std::weak_ptr<Node> runner;
    std::unordered_map<const Node*, Running<Vec3>> pulses;
    std::unordered_map<const Node*, Running<Vec2>> shakes;
    std::mt19937 random{std::random_device{}()};
};

namespace {

TweenState& Tweens() { return ServiceRegistry::Ensure(ServiceRegistry::Current().tweens); }

// Picks the table by value type, Vec3 for pulses and Vec2 for shakes, so that EndRunning is
// written once. The specializations have to stay above the first use of Table with their type.
template <class Value>
std::unordered_map<const Node*, Running<Value>>& Table();
template <>
std::unordered_map<const Node*, Running<Vec3>>& Table() {
    return Tweens().pulses;
}
template <>
std::unordered_map<const Node*, Running<Vec2>>& Table() {
    return Tweens().shakes;
}

// Ends the pulse or shake recorded for `n`, if there is one, and writes its resting value back
// through `restore`. An entry whose routine is already done is just dropped, without touching the
// node.
template <class Value>
void EndRunning(Node* n, std::function<void(Node&, const Value&)> restore) {
    auto& table = Table<Value>();
    // Expired entries go first: a new node can be allocated at a dead node's address and would
    // otherwise inherit its entry.
    for (auto it = table.begin(); it != table.end();)
        it = it->second.node.expired() ? table.erase(it) : std::next(it);
    auto it = table.find(n);
    if (it == table.end()) return;
    if (it->second.handle && !it->second.handle->Done()) {
        // Stopped before the restore, so the old routine cannot write over the base on a later
        // frame.
        Tween::Stop(it->second.handle);
        if (Node::Alive(it->second.node)) restore(*n, it->second.base);
    }
    table.erase(it);
}

// Does not clamp `t`, so an ease that overshoots carries the value past `b`: Lerp(1, 2, 1.1) is
// 2.1. Callers that need a bounded value clamp `t` themselves.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

bool Tween::HostExists() { return Node::Alive(Tweens().runner); }

RoutineHost& Tween::Host() {
    auto n = Tweens().runner.lock();
    // A destroyed node can still be held by a shared pointer somewhere, so a successful lock is
    // not enough; in both cases a new host replaces the old one.
    if (!n || n->Destroyed()) {
        n = Engine::CreateObject("[Tween]");
        n->AddComponent<Runner>();
        Engine::DontDestroyOnLoad(n);
        Tweens().runner = n;
    }
    return *n->GetComponent<Runner>();
}

RoutineHandle Tween::To(Node* owner, float duration, std::function<void(float)> onUpdate, std::function<void()> onDone,
                        Ease ease, float delay) {
    return Host().StartRoutine(Run(WeakOf(owner), owner != nullptr, duration, std::move(onUpdate), std::move(onDone), ease, delay));
}

RoutineHandle Tween::Delay(float seconds, std::function<void()> action) {
    if (seconds <= 0) {
        if (action) action();
        return nullptr;
    }
    return Host().StartRoutine(RunDelay({}, false, seconds, std::move(action)));
}

RoutineHandle Tween::Delay(Node* owner, float seconds, std::function<void()> action) {
    if (owner && owner->Destroyed()) return nullptr;
    if (seconds <= 0) {
        if (action) action();
        return nullptr;
    }
    return Host().StartRoutine(RunDelay(WeakOf(owner), owner != nullptr, seconds, std::move(action)));
}

void Tween::Stop(const RoutineHandle& c) {
    // Asks HostExists first because Host would create a node merely to stop a routine on it.
    if (!c || !HostExists()) return;
    Host().StopRoutine(c);
}

RoutineHandle Tween::Scale(Node* t, float from, float to, float duration, Ease ease, std::function<void()> onDone, float delay) {
    if (!t) return nullptr;
    // Set at once rather than on the first update, so the node already shows `from` while a delay
    // runs.
    t->localScale = {from, from, from};
    return To(
        t, duration,
        [t, from, to](float p) {
            const float s = Lerp(from, to, p);
            t->localScale = {s, s, s};
        },
        std::move(onDone), ease, delay);
}

RoutineHandle Tween::Punch(Node* t, float strength, float duration) {
    if (!t) return nullptr;
    EndRunning<Vec3>(t, [](Node& n, const Vec3& base) { n.localScale = base; });
    // Must be read after EndRunning. In the middle of a pulse the scale might be 1.12 instead of
    // 1, and the new pulse would then settle at 1.12.
    const Vec3 base = t->localScale;
    auto handle = To(
        t, duration,
        [t, base, strength](float p) {
            // Half a sine wave: with strength 0.12 the factor is 1 at p = 0, 1.12 at p = 0.5 and
            // back to 1 at p = 1.
            const float k = 1 + strength * std::sin(3.14159265358979f * p);
            t->localScale = {base.x * k, base.y * k, base.z * k};
        },
        [t, base] {
            t->localScale = base;
            Table<Vec3>().erase(t);
        },
        Ease::Linear);
    // If the tween has already finished inside To, its completion callback has run before this
    // line, and recording it now would leave an entry that nothing erases on completion.
    if (handle && !handle->Done()) Table<Vec3>()[t] = {t->weak_from_this(), handle, base};
    return handle;
}

RoutineHandle Tween::Move(Node* rt, Vec2 from, Vec2 to, float duration, Ease ease, std::function<void()> onDone, float delay) {
    if (!rt) return nullptr;
    rt->anchoredPosition = from;
    return To(
        rt, duration,
        [rt, from, to](float p) { rt->anchoredPosition = {Lerp(from.x, to.x, p), Lerp(from.y, to.y, p)}; },
        std::move(onDone), ease, delay);
}

RoutineHandle Tween::Fade(CanvasGroup* g, float from, float to, float duration, std::function<void()> onDone, float delay,
                          Ease ease) {
    if (!g) return nullptr;
    g->alpha = from;
    // Clamps the progress, unlike Move and Scale, so alpha stays between `from` and `to` whatever
    // the ease returns.
    return To(
        &g->GetNode(), duration, [g, from, to](float p) { g->alpha = Lerp(from, to, std::clamp(p, 0.0f, 1.0f)); },
        std::move(onDone), ease, delay);
}

RoutineHandle Tween::FadeGraphic(Graphic* g, float toAlpha, float duration, std::function<void()> onDone) {
    if (!g) return nullptr;
    const float from = g->color.a;
    // Writes alpha alone, so changes made to the other channels during the fade are kept. ColorTo
    // overwrites the whole colour, alpha included.
    return To(
        &g->GetNode(), duration, [g, from, toAlpha](float p) { g->color.a = Lerp(from, toAlpha, std::clamp(p, 0.0f, 1.0f)); },
        std::move(onDone), Ease::Linear);
}

RoutineHandle Tween::ColorTo(Graphic* g, Color to, float duration, Ease ease) {
    if (!g) return nullptr;
    const Color from = g->color;
    return To(&g->GetNode(), duration, [g, from, to](float p) { g->color = Color::Lerp(from, to, p); }, {}, ease);
}

RoutineHandle Tween::Count(Text* label, int from, int to, float duration, std::function<std::string(int)> format) {
    if (!label) return nullptr;
    return To(
        &label->GetNode(), duration,
        [label, from, to, format](float p) {
            // The difference is taken in double, so two distant ints cannot overflow it. Counting
            // from 100 to 200 at p = 0.25 gives 125.
            const int v = RoundHalfEven(from + std::clamp(p, 0.0f, 1.0f) * (static_cast<double>(to) - from));
            label->SetText(format ? format(v) : std::to_string(v));
        },
        {}, Ease::OutCubic);
}

RoutineHandle Tween::Shake(Node* rt, float magnitude, float duration) {
    if (!rt) return nullptr;
    EndRunning<Vec2>(rt, [](Node& n, const Vec2& base) { n.anchoredPosition = base; });
    const Vec2 base = rt->anchoredPosition;
    auto handle = To(
        rt, duration,
        [rt, base, magnitude](float p) {
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            // The reach shrinks linearly to nothing: with magnitude 10 at p = 0.25 each axis moves
            // by up to 7.5 around the base. Both offsets are drawn anew on each update.
            const float k = (1 - p) * magnitude;
            std::mt19937& random = Tweens().random;
            rt->anchoredPosition = {base.x + k * u(random), base.y + k * u(random)};
        },
        [rt, base] {
            rt->anchoredPosition = base;
            Table<Vec2>().erase(rt);
        },
        Ease::Linear);
    if (handle && !handle->Done()) Table<Vec2>()[rt] = {rt->weak_from_this(), handle, base};
    return handle;
}

std::string FormatThousands(long long value) {
    const bool negative = value < 0;
    // Converts to unsigned before negating, because the lowest long long has no positive
    // counterpart in its own type.
    std::string digits = std::to_string(negative ? -static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: for 1234567 that
        // is at i = 1 (six left) and i = 4 (three left). The i > 0 test keeps 123456 from starting
        // with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

}  // namespace keelwright
