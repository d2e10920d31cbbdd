#include "core/JsonWriter.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace keelwright {

void JsonWriter::Key(std::string_view key) {
    Separate();
    PutString(key);
    _out.push_back(':');
    _afterKey = true;
}

void JsonWriter::Int(int64_t value) {
    Separate();
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    _out.append(buffer, end);
}

void JsonWriter::Double(double value) {
    if (!std::isfinite(value)) return Raw("null");
    Separate();
    // The library's own shortest round-trip form, so the digits match its dump exactly.
    char buffer[64];
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    _out.append(buffer, static_cast<size_t>(end - buffer));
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

void JsonWriter::String(std::string_view value) {
    Separate();
    PutString(value);
}

void JsonWriter::PutString(std::string_view value) {
    Quote();
    if (!_quoted) {
        Escape(value, _out);
    } else {
        // Escaped once as a string of the payload, then again as part of the envelope's string.
        std::string once;
        Escape(value, once);
        Escape(once, _out);
    }
    Quote();
}

}  // namespace keelwright
