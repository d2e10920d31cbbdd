#include "core/JsonWriter.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace keelwright {

void JsonWriter::PutInt(int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Put(digits, static_cast<size_t>(end - digits));
}

void JsonWriter::Double(double value) {
    Separate();
    if (!std::isfinite(value)) return Put("null", 4);
    // The library's own shortest round-trip form, so the digits match its dump exactly.
    char digits[64];
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
    Put(digits, static_cast<size_t>(end - digits));
}

void JsonWriter::Escape(std::string_view value, std::string& out) {
    static constexpr char Hex[] = "0123456789abcdef";
    size_t plain = 0;  // the start of the run of characters copied as they are
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(value.data() + plain, i - plain);
        plain = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '\b': out.push_back('b'); break;
            case '\f': out.push_back('f'); break;
            case '\n': out.push_back('n'); break;
            case '\r': out.push_back('r'); break;
            case '\t': out.push_back('t'); break;
            default:
                out.append("u00");
                out.push_back(Hex[c >> 4]);
                out.push_back(Hex[c & 0xF]);
                break;
        }
    }
    out.append(value.data() + plain, value.size() - plain);
}

void JsonWriter::PutString(std::string_view value) {
    Quote();
    bool plain = true;
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    if (plain) {
        Put(value.data(), value.size());
    } else {
        // Escaped once as a string of the payload, and once more inside the envelope's string.
        std::string once;
        Escape(value, once);
        if (_quoted) {
            std::string twice;
            Escape(once, twice);
            once = std::move(twice);
        }
        Put(once.data(), once.size());
    }
    Quote();
}

}  // namespace keelwright
