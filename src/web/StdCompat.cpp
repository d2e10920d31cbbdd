/*
 * Converts floats to text and back through snprintf and strtof, reporting each result as
 * <charconv> does, by a pointer and an error code.
 */
#include "StdCompat.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace std {

to_chars_result to_chars(char* first, char* last, float value) {
    char text[48];
    int length = 0;
    // Nine significant digits are enough for any finite float, but fewer are tried first: 0.1f
    // stops at one digit, 16777216 needs eight.
    for (int precision = 1; precision <= 9; ++precision) {
        length = std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    if (length <= 0 || length > last - first) return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc{}};
}

from_chars_result from_chars(const char* first, const char* last, float& value) {
    // strtof needs a terminating zero, which the caller's range need not have.
    const std::string text(first, last);
    const char* s = text.c_str();
    const char* digits = s + (*s == '-' ? 1 : 0);
    // strtof also takes spaces, a plus sign and hexadecimal; std::from_chars takes none of them.
    if (text.empty() || std::isspace(static_cast<unsigned char>(*s)) || *digits == '+' ||
        (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
        return {first, errc::invalid_argument};
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(s, &end);
    if (end == s) return {first, errc::invalid_argument};
    const char* ptr = first + (end - s);
    // ptr still moves past the number, but value keeps its old content.
    if (errno == ERANGE) return {ptr, errc::result_out_of_range};
    value = parsed;
    return {ptr, errc{}};
}

}  // namespace std
