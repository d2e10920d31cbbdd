#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Coroutine.h"
#include "engine/Node.h"

namespace keelwright {

class HttpOperation;
class RoutineHost;

// The shared record of one step routine: what it waits for and whether it has ended. A handle stays
// valid after the routine ends; it then reports Done().
struct RoutineState {
    enum class Wait { None, Frame, Until, Routine, Http, Predicate };

    std::coroutine_handle<> handle;
    RoutineHost* host = nullptr;
    bool done = false;
    bool running = false;
    uint64_t resumedFrame = 0;
    Wait wait = Wait::None;
    double deadline = 0;
    std::shared_ptr<RoutineState> waitRoutine;
    std::shared_ptr<HttpOperation> waitHttp;
    std::function<bool()> predicate;
    std::vector<std::weak_ptr<RoutineState>> children;  // nested routines end with their parent

    bool Done() const { return done; }
    bool Ready(double now) const;
};

using RoutineHandle = std::shared_ptr<RoutineState>;

// A step routine: a coroutine that runs on a host, synchronously up to its first wait, then once a
// frame while its wait is over. `co_await` one of:
//   NextFrame{}                      the next frame
//   WaitSeconds{s}                   s seconds of real time (an absolute deadline)
//   WaitUntil{predicate}             the first frame the predicate holds
//   handle (RoutineHandle)           another routine's end
//   SomeRoutine(...)                 a nested routine started on the same host, to its end
//   operation (shared_ptr<HttpOperation>)  an HTTP request's end
class Routine {
public:
    struct promise_type {
        RoutineHandle state = std::make_shared<RoutineState>();
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine(Routine&& o) noexcept : _h(o._h) { o._h = {}; }
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    // A routine awaited by another: started on the awaiting routine's host.
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume() const noexcept {}

private:
    friend class RoutineHost;
    explicit Routine(std::coroutine_handle<promise_type> h) : _h(h) {}
    std::coroutine_handle<promise_type> Release() {
        auto h = _h;
        _h = {};
        return h;
    }
    std::coroutine_handle<promise_type> _h;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate && predicate(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};

struct RoutineAwaiter {
    RoutineHandle target;
    bool await_ready() const noexcept { return !target || target->done; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};
inline RoutineAwaiter operator co_await(RoutineHandle h) { return {std::move(h)}; }

struct HttpAwaiter {
    std::shared_ptr<HttpOperation> op;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};
inline HttpAwaiter operator co_await(std::shared_ptr<HttpOperation> op) { return {std::move(op)}; }

// The component that runs step routines. They end with it: destroying the host's node stops them
// all, and nothing of theirs runs afterwards.
class RoutineHost : public Component {
public:
    ~RoutineHost() override;
    RoutineHandle StartRoutine(Routine routine);
    // Stops a routine of this host and the routines nested in it; nothing happens for an
    // absent or finished handle.
    void StopRoutine(const RoutineHandle& handle);
    void StopAll();
    size_t Running() const;

    void Update(float dt) override;
    void OnDestroy() override { StopAll(); }

    // The engine's frame number; a routine resumes at most once per frame.
    static uint64_t Frame();
    static void BeginFrame();

private:
    void Step(const RoutineHandle& s);
    void Kill(const RoutineHandle& s);
    std::vector<RoutineHandle> _routines;
};

// The plain host used for persistent work (tweens, services).
class Runner : public RoutineHost {};

}  // namespace keelwright
