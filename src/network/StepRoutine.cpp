/*
 * Advances coroutines from one list, with no thread of its own. Start runs a routine to its first
 * wait; a wait stores a predicate in the shared StepState, and Tick resumes the routine once that
 * predicate holds. A return, an exception and a stop all end in Kill, which ends nested routines
 * first and then frees the coroutine frame. The state outlives the frame, so a handle can still be
 * asked whether it is done.
 */
#include "network/StepRoutine.h"

#include <exception>
#include <string>

#include "core/Clock.h"
#include "core/Log.h"

namespace keelwright {

namespace {
StepState& StateOf(std::coroutine_handle<StepRoutine::promise_type> h) { return *h.promise().state; }
}  // namespace

// Swallowing the exception lets the coroutine reach its final suspend, so a parent awaiting it
// goes on as after a normal end.
void StepRoutine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("[Cloud] routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("[Cloud] routine ended by an exception");
    }
}

bool StepRoutine::await_suspend(std::coroutine_handle<promise_type> parent) {
    StepState& ps = StateOf(parent);
    if (!ps.runner || !_h) return false;
    StepHandle child = ps.runner->Start(std::move(*this));
    if (!child || child->done) return false;  // ended synchronously: go on at once
    ps.children.push_back(child);
    // Held weakly, so a child whose state is gone counts as ended. The child stands behind its
    // parent in the list, so an end it reaches in one Tick is seen by the parent in the next.
    ps.ready = [weak = std::weak_ptr<StepState>(child)] {
        auto c = weak.lock();
        return !c || c->done;
    };
    return true;
}

void StepUntil::await_suspend(std::coroutine_handle<StepRoutine::promise_type> h) const {
    StateOf(h).ready = predicate;
}

void StepFrame::await_suspend(std::coroutine_handle<StepRoutine::promise_type> h) const {
    StateOf(h).ready = [] { return true; };
}

void StepSeconds::await_suspend(std::coroutine_handle<StepRoutine::promise_type> h) const {
    const double deadline = Clock::RealtimeSinceStartup() + seconds;
    StateOf(h).ready = [deadline] { return Clock::RealtimeSinceStartup() >= deadline - 1e-9; };
}

StepHandle StepRunner::Start(StepRoutine routine) {
    auto h = routine._h;
    routine._h = {};
    if (!h) return nullptr;
    StepHandle s = h.promise().state;
    s->handle = h;
    s->runner = this;
    _routines.push_back(s);
    Step(s);  // synchronously up to the first wait
    return s;
}

void StepRunner::Step(const StepHandle& s) {
    if (s->done || !s->handle) return;
    // Cleared before resume(), because the resumed code stores its next wait here.
    s->ready = nullptr;
    s->running = true;
    s->handle.resume();
    s->running = false;
    if (s->handle && (s->handle.done() || s->done)) Kill(s);
}

void StepRunner::Kill(const StepHandle& s) {
    if (!s) return;
    auto children = std::move(s->children);
    s->children.clear();
    for (auto& w : children)
        if (auto c = w.lock(); c && !c->done) Kill(c);
    s->done = true;
    s->ready = nullptr;
    // A running routine cannot destroy its own frame: it is only marked done, and Step calls Kill
    // again once resume() returns.
    if (s->handle && !s->running) {
        auto h = s->handle;
        s->handle = {};
        h.destroy();
    }
}

void StepRunner::Stop(const StepHandle& handle) {
    if (!handle || handle->done || handle->runner != this) return;
    Kill(handle);
}

void StepRunner::StopAll() {
    auto all = _routines;
    for (auto& s : all) Kill(s);
    std::erase_if(_routines, [](const StepHandle& s) { return !s->handle; });
}

void StepRunner::Tick() {
    const size_t count = _routines.size();
    for (size_t i = 0; i < count && i < _routines.size(); ++i) {
        StepHandle s = _routines[i];
        if (s->done) {
            if (s->handle && !s->running) Kill(s);
            continue;
        }
        if (s->running || (s->ready && !s->ready())) continue;
        Step(s);
    }
    std::erase_if(_routines, [](const StepHandle& s) { return s->done && !s->handle; });
}

size_t StepRunner::Running() const {
    size_t n = 0;
    for (auto& s : _routines)
        if (!s->done) ++n;
    return n;
}

}  // namespace keelwright
