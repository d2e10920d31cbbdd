#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keelwright {

// Reads, without building a document, the text this program's own writers produce for one known
// record: compact, keys in their order, short integers, strings of plain ASCII. It only ever
// accepts what the general reader accepts with the same values; on anything else (spaces, another
// order, an extra key, a fraction, a long number, an escape other than \" and \\, a byte outside
// ASCII) a call returns false and the caller reads the whole text through ParseJson instead, so
// refusals and their reasons stay the general reader's.
class CompactJsonScanner {
public:
    explicit CompactJsonScanner(std::string_view text) : _text(text) {}

    // Exactly these characters next.
    bool Literal(std::string_view expected) {
        if (!_text.starts_with(expected)) return false;
        _text.remove_prefix(expected.size());
        return true;
    }

    // An integer of at most nine digits as JSON writes it: no leading zero, no "-0". Whatever
    // follows (a fraction, an exponent) is left for the next Literal to refuse.
    bool Int(int32_t& out) {
        size_t i = 0;
        const bool negative = !_text.empty() && _text[0] == '-';
        if (negative) ++i;
        const size_t first = i;
        int32_t value = 0;
        while (i < _text.size() && IsDigit(_text[i]) && i - first < MaxDigits) value = value * 10 + (_text[i++] - '0');
        const size_t digits = i - first;
        if (digits == 0 || (i < _text.size() && IsDigit(_text[i]))) return false;
        if (_text[first] == '0' && (digits > 1 || negative)) return false;
        out = negative ? -value : value;
        _text.remove_prefix(i);
        return true;
    }

    // A string of printable ASCII whose only escapes are \" and \\.
    bool String(std::string& out) {
        if (!Literal("\"")) return false;
        out.clear();
        size_t run = 0;  // the start of the characters not yet copied
        for (size_t i = 0; i < _text.size(); ++i) {
            const auto c = static_cast<unsigned char>(_text[i]);
            if (c == '"') {
                out.append(_text.data() + run, i - run);
                _text.remove_prefix(i + 1);
                return true;
            }
            if (c < 0x20 || c >= 0x80) return false;
            if (c == '\\') {
                if (i + 1 == _text.size() || (_text[i + 1] != '"' && _text[i + 1] != '\\')) return false;
                out.append(_text.data() + run, i - run);
                run = ++i;  // the escaped character starts the next run
            }
        }
        return false;
    }

    bool AtEnd() const { return _text.empty(); }

private:
    static constexpr size_t MaxDigits = 9;  // always inside int32
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view _text;
};

}  // namespace keelwright
