#include "core/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace keelwright {

void JsonWriter::Grow(size_t size) {
    static constexpr size_t Step = 256;  // bytes the string is resized by at least (it reallocates by doubling)
    const size_t used = static_cast<size_t>(_at - _out.data());
    _out.resize(used + std::max(size, Step));
    _at = _out.data() + used;
    _end = _out.data() + _out.size();
}

void JsonWriter::PutLongInt(int64_t value) { _at = std::to_chars(_at, _at + MaxIntSize, value).ptr; }

void JsonWriter::Ints(std::span<const int32_t> values) {
    const bool digits = std::all_of(values.begin(), values.end(), [](int32_t v) { return v >= 0 && v < 10; });
    if (!digits) {
        BeginArray();
        for (int32_t v : values) Int(v);
        EndArray();
        return;
    }
    // Every value a digit, as in the grids of a snapshot: a digit and a comma each.
    static constexpr char Pairs[10][2] = {{'0', ','}, {'1', ','}, {'2', ','}, {'3', ','}, {'4', ','},
                                          {'5', ','}, {'6', ','}, {'7', ','}, {'8', ','}, {'9', ','}};
    Room(3 + 2 * values.size());
    Separate();
    char* at = _at;  // a local pointer: stores through it cannot change it
    *at++ = '[';
    for (const int32_t v : values) {
        std::memcpy(at, Pairs[v], 2);
        at += 2;
    }
    if (!values.empty()) --at;  // no comma after the last
    *at++ = ']';
    _at = at;
}

void JsonWriter::Double(double value) {
    static constexpr size_t MaxDoubleSize = 64;
    Room(1 + MaxDoubleSize);
    Separate();
    if (!std::isfinite(value)) return PutUnchecked("null", 4);
    // The library's own shortest round-trip form, so the digits match its dump exactly.
    _at = nlohmann::detail::to_chars(_at, _at + MaxDoubleSize, value);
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
    const auto quote = [this] {
        if (_quoted) Put("\\\"", 2);
        else Put('"');
    };
    quote();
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
    quote();
}

}  // namespace keelwright
