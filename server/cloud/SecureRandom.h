#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keelwright::cloud {

// Unpredictable text from the system's cryptographic generator (OpenSSL RAND_bytes), each
// character drawn uniformly from alphabet.
std::string RandomText(std::size_t length, std::string_view alphabet);

inline constexpr std::string_view AlphaNumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view TokenAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace keelwright::cloud

namespace keelwright::cloud {

// SHA-256 of text as 64 hexadecimal digits; tokens are kept and stored only in this form.
std::string Digest(std::string_view text);

}  // namespace keelwright::cloud
