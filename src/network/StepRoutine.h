#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/Coroutine.h"

namespace keelwright {

class StepRunner;

// The shared record of one step routine: what it waits for and whether it has ended. A handle stays
// valid after the routine ends; it then reports Done().
struct StepState {
    std::coroutine_handle<> handle;
    StepRunner* runner = nullptr;
    bool done = false;
    bool running = false;
    std::function<bool()> ready;                      // the wait; empty = go on at the next tick
    std::vector<std::weak_ptr<StepState>> children;  // nested routines end with their parent

    bool Done() const { return done; }
};

using StepHandle = std::shared_ptr<StepState>;

// A headless step routine: a coroutine advanced by a StepRunner, synchronously up to its first
// wait and then at most once per Tick while its wait is over. The cloud code uses it so that its
// long operations (sign-in, room polling, mailbox uploads) are plain sequential code that runs on
// the main thread without the engine; the game ticks the runner once a frame from the services
// object. `co_await` one of:
//   StepFrame{}                the next tick
//   StepSeconds{s}             s seconds of real time (an absolute deadline on the Clock)
//   StepUntil{predicate}       the first tick the predicate holds (await a named StepUntil:
//                              g++ 12 destroys a temporary one twice)
//   SomeRoutine(...)           a nested routine started on the same runner, to its end
class StepRoutine {
public:
    struct promise_type {
        StepHandle state = std::make_shared<StepState>();
        StepRoutine get_return_object() {
            return StepRoutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    StepRoutine(StepRoutine&& o) noexcept : _h(o._h) { o._h = {}; }
    StepRoutine& operator=(StepRoutine&&) = delete;
    ~StepRoutine() {
        if (_h) _h.destroy();
    }

    // Awaited by another routine: started on the awaiting routine's runner.
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume() const noexcept {}

private:
    friend class StepRunner;
    explicit StepRoutine(std::coroutine_handle<promise_type> h) : _h(h) {}
    std::coroutine_handle<promise_type> _h;
};

struct StepUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return !predicate || predicate(); }
    void await_suspend(std::coroutine_handle<StepRoutine::promise_type> h) const;
    void await_resume() const noexcept {}
};

struct StepFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<StepRoutine::promise_type> h) const;
    void await_resume() const noexcept {}
};

struct StepSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<StepRoutine::promise_type> h) const;
    void await_resume() const noexcept {}
};

// Runs step routines. Destroying the runner (or StopAll) ends them all; nothing of theirs runs
// afterwards.
class StepRunner {
public:
    StepRunner() = default;
    StepRunner(const StepRunner&) = delete;
    StepRunner& operator=(const StepRunner&) = delete;
    ~StepRunner() { StopAll(); }

    StepHandle Start(StepRoutine routine);
    // Stops a routine and the routines nested in it; nothing happens for an absent or ended handle.
    void Stop(const StepHandle& handle);
    void StopAll();
    // Resumes every routine whose wait is over (routines started during the pass wait for the next).
    void Tick();
    size_t Running() const;

private:
    void Step(const StepHandle& s);
    void Kill(const StepHandle& s);
    std::vector<StepHandle> _routines;
};

}  // namespace keelwright
