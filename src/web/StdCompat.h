#pragma once

// What the browser compiler's standard library (libc++ 14) lacks of C++17's <charconv>: the
// floating-point conversions. Included before every source of the browser build; the game's
// code calls std::to_chars and std::from_chars as it does on the desktop.
#ifdef __cplusplus
#include <charconv>

namespace std {
// The shortest text that reads back as the same float.
to_chars_result to_chars(char* first, char* last, float value);
// A decimal float in the "C" locale, with no leading space or plus sign, as std::from_chars reads.
from_chars_result from_chars(const char* first, const char* last, float& value);
}  // namespace std
#endif
