/*
 * Draws random text from OpenSSL's generator and turns text into a SHA-256 hex digest. The two
 * functions share no state, and both throw std::runtime_error when OpenSSL reports a failure.
 */
#include "SecureRandom.h"

#include <array>
#include <stdexcept>

#include <openssl/rand.h>

namespace keelwright::cloud {

// The alphabet must hold between 1 and 256 characters, as one byte picks one character.
std::string RandomText(std::size_t length, std::string_view alphabet) {
    // Bytes at or above the largest multiple of the alphabet size are dropped, so every
    // character is equally likely.
    const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
    std::string text;
    text.reserve(length);
    std::array<unsigned char, 64> bytes{};
    while (text.size() < length) {
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            throw std::runtime_error("the system random generator failed");
        }
        for (unsigned char b : bytes) {
            // With 62 characters the limit is 248: byte 247 gives index 61, and 248 to 255 are
            // skipped.
            if (b < limit && text.size() < length) text.push_back(alphabet[b % alphabet.size()]);
        }
    }
    return text;
}

}  // namespace keelwright::cloud

#include <openssl/evp.h>

namespace keelwright::cloud {

std::string Digest(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, so byte 0x3F becomes "3f".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

}  // namespace keelwright::cloud
