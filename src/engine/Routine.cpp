/*
 * Runs coroutines for a component, resuming those whose wait is over once per frame. StartRoutine
 * takes over the coroutine and steps it to its first wait, where an await_suspend records the wait
 * in the shared RoutineState; Update later checks Ready and calls Step again. A finished or
 * stopped routine passes through Kill, which also stops the child routines it awaited. BeginFrame
 * must advance the frame number between updates, since Update skips a routine already resumed in
 * the current frame.
 */
#include "engine/Routine.h"

#include <exception>

#include "core/Clock.h"
#include "core/Log.h"
#include "engine/Http.h"

namespace keelwright {

namespace {
uint64_t g_frame = 1;
}

uint64_t RoutineHost::Frame() { return g_frame; }
void RoutineHost::BeginFrame() { ++g_frame; }

bool RoutineState::Ready(double now) const {
    switch (wait) {
        case Wait::None: return true;
        case Wait::Frame: return true;
        case Wait::Until: return now >= deadline - 1e-9;
        case Wait::Routine: return !waitRoutine || waitRoutine->done;
        case Wait::Http: return !waitHttp || waitHttp->Done();
        case Wait::Predicate: return !predicate || predicate();
    }
    return true;
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("[Routine] ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("[Routine] ended by an exception");
    }
}

static RoutineState& StateOf(std::coroutine_handle<Routine::promise_type> h) { return *h.promise().state; }

void NextFrame::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    StateOf(h).wait = RoutineState::Wait::Frame;
}

void WaitSeconds::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::Until;
    // Fixed at the moment of the await: 0.5 s awaited at 12.0 ends at the first Update from 12.5
    // on.
    s.deadline = Clock::RealtimeSinceStartup() + seconds;
}

void WaitUntil::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::Predicate;
    s.predicate = predicate;
}

void RoutineAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::Routine;
    // The target is not added to children, so stopping the waiter leaves it running, unlike a
    // Routine awaited directly.
    s.waitRoutine = target;
}

bool HttpAwaiter::await_ready() const noexcept { return !op || op->Done(); }

void HttpAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    auto& s = StateOf(h);
    s.wait = RoutineState::Wait::Http;
    s.waitHttp = op;
}

bool Routine::await_suspend(std::coroutine_handle<promise_type> parent) {
    auto& ps = StateOf(parent);
    if (!ps.host || !_h) return false;
    RoutineHandle child = ps.host->StartRoutine(std::move(*this));
    if (!child || child->done) return false;  // finished synchronously: go on at once
    // Recorded so that Kill on the parent also stops the child.
    ps.children.push_back(child);
    ps.wait = RoutineState::Wait::Routine;
    ps.waitRoutine = child;
    return true;
}

RoutineHost::~RoutineHost() { StopAll(); }

RoutineHandle RoutineHost::StartRoutine(Routine routine) {
    auto h = routine.Release();
    if (!h) return nullptr;
    RoutineHandle s = h.promise().state;
    s->handle = h;
    s->host = this;
    if (GetNode().Destroyed()) {
        Kill(s);
        return s;
    }
    _routines.push_back(s);
    s->resumedFrame = g_frame;
    Step(s);  // synchronously up to the first wait
    return s;
}

void RoutineHost::Step(const RoutineHandle& s) {
    if (s->done || !s->handle) return;
    // The old wait is cleared before the resume, because the coroutine sets its next one during
    // it.
    s->wait = RoutineState::Wait::None;
    s->waitRoutine.reset();
    s->waitHttp.reset();
    s->predicate = nullptr;
    s->running = true;
    s->handle.resume();
    s->running = false;
    // A routine stopped while running was only marked done; its frame is destroyed here, after it
    // has suspended.
    if (s->handle && (s->handle.done() || s->done)) Kill(s);
}

void RoutineHost::Kill(const RoutineHandle& s) {
    if (!s) return;
    for (auto& w : s->children)
        if (auto c = w.lock(); c && !c->done && c->host) c->host->StopRoutine(c);
    s->children.clear();
    s->done = true;
    s->waitRoutine.reset();
    s->waitHttp.reset();
    s->predicate = nullptr;
    if (s->handle && !s->running) {
        auto h = s->handle;
        // Emptied before destroy: destructors in the frame may call back into Kill, which must not
        // destroy it twice.
        s->handle = {};
        h.destroy();
    }
}

void RoutineHost::StopRoutine(const RoutineHandle& handle) {
    if (!handle || handle->done || handle->host != this) return;
    Kill(handle);
}

void RoutineHost::StopAll() {
    auto all = _routines;
    for (auto& s : all) Kill(s);
    // A routine that stopped its own host while running is destroyed once it suspends.
    std::erase_if(_routines, [](const RoutineHandle& s) { return !s->handle; });
}

size_t RoutineHost::Running() const {
    size_t n = 0;
    for (auto& s : _routines)
        if (!s->done) ++n;
    return n;
}

void RoutineHost::Update(float) {
    const double now = Clock::RealtimeSinceStartup();
    // Routines started during this pass wait for the next frame.
    const size_t count = _routines.size();
    // The size is checked again because a routine may call StopAll and shorten the list.
    for (size_t i = 0; i < count && i < _routines.size(); ++i) {
        // A copy, not a reference: starting another routine in Step may reallocate the vector.
        RoutineHandle s = _routines[i];
        if (s->done) {
            if (s->handle && !s->running) Kill(s);
            continue;
        }
        // A NextFrame wait is Ready at once, so the frame check is what holds it back: resumed in
        // frame 10, it goes on in 11 at the earliest.
        if (s->resumedFrame == g_frame || !s->Ready(now)) continue;
        s->resumedFrame = g_frame;
        Step(s);
        if (GetNode().Destroyed()) break;
    }
    std::erase_if(_routines, [](const RoutineHandle& s) { return s->done && !s->handle; });
}

}  // namespace keelwright
