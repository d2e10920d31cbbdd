#pragma once

// Shared by the libFuzzer harnesses: a quiet log and a check that stops the run with a message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/Log.h"

namespace keelwright::fuzz {

// The harnesses feed hostile input on purpose; the warnings it earns are not news.
inline void QuietLog() {
    Log::SetSink([](LogLevel, std::string_view) {});
}

// A broken promise of the code under test: reported and aborted, so libFuzzer keeps the input.
inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "[Fuzz] broken: %s\n", what);
    std::abort();
}

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace keelwright::fuzz
