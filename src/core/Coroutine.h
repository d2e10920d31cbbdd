#pragma once

// The C++20 coroutine names for every compiler the game is built with. The browser build's
// compiler (clang 14 with its libc++) ships them only in the experimental header
// <experimental/coroutine>, which it finds on its own; this brings the standard names to them.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
// That compiler warns at every coroutine that its own header is the experimental one.
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
