#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace keelwright {

// A key known when the program is built, kept in both forms a writer puts it: "key": and, inside a
// quoted writer, \"key\":, and as the plain name. Keys written this way hold no character that
// needs escaping.
template <size_t N>
struct JsonKey {
    static constexpr size_t PlainSize = N + 2;   // the key's N - 1 characters, two quotes, a colon
    static constexpr size_t QuotedSize = N + 4;  // each quote escaped
    char plain[PlainSize]{};
    char quoted[QuotedSize]{};
    char name[N]{};

    consteval JsonKey(const char (&key)[N]) {
        for (size_t i = 0; i < N; ++i) name[i] = key[i];
        size_t p = 0, q = 0;
        plain[p++] = '"';
        quoted[q++] = '\\';
        quoted[q++] = '"';
        for (size_t i = 0; i + 1 < N; ++i) {
            const char c = key[i];
            if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) throw "a key that needs escaping";
            plain[p++] = c;
            quoted[q++] = c;
        }
        plain[p++] = '"';
        plain[p++] = ':';
        quoted[q++] = '\\';
        quoted[q++] = '"';
        quoted[q++] = ':';
    }
};

// Writes JSON text straight into a string, in one pass, byte for byte as Json::dump() writes the
// same values (compact, UTF-8 kept as it is, floats in their shortest round-trip form).
//
// A quoted writer writes the text already escaped as the contents of a JSON string: what a message
// envelope carries as its payload, without building the payload text first.
//
// The writer appends to `out` and may leave room at its end while it writes: the text is complete
// once Flush() ran or the writer is gone, and nothing else may change `out` in between.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out, bool quoted = false)
        : _out(out), _quoted(quoted), _at(out.data() + out.size()), _end(_at) {}
    ~JsonWriter() { Flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // The key of the next value.
    void Key(std::string_view key) {
        Room(1);
        Separate();
        PutString(key);
        Put(':');
        _noComma = true;
    }
    // The same for a key known when the program is built: w.Key<"turn">().
    template <JsonKey K>
    void Key() {
        Room(1 + K.QuotedSize);
        Separate();
        if (_quoted) PutUnchecked(K.quoted, K.QuotedSize);
        else PutUnchecked(K.plain, K.PlainSize);
        _noComma = true;
    }

    void Int(int64_t value) {
        Room(1 + MaxIntSize);
        Separate();
        if (value >= 0 && value < 10) *_at++ = static_cast<char>('0' + value);  // most numbers of a snapshot
        else PutLongInt(value);
    }
    // A whole list of integers, [1,0,2]: the cells of a grid.
    void Ints(std::span<const int32_t> values);
    void Bool(bool value) {
        Room(6);
        Separate();
        if (value) PutUnchecked("true", 4);
        else PutUnchecked("false", 5);
    }
    // NaN and infinities are written as null.
    void Double(double value);
    void String(std::string_view value) {
        Room(1);
        Separate();
        PutString(value);
    }

    void Flush() {
        _out.resize(static_cast<size_t>(_at - _out.data()));
        _end = _at;
    }

    // `value` as the contents of a JSON string, without the quotes, into `out`.
    static void Escape(std::string_view value, std::string& out);

private:
    static constexpr size_t MaxIntSize = 20;  // "-9223372036854775808"

    // At least `size` bytes free at the write position.
    void Room(size_t size) {
        if (static_cast<size_t>(_end - _at) < size) Grow(size);
    }
    void Grow(size_t size);
    // The comma before a value or key, unless it opens its object or array or follows its key; the
    // caller made room for it.
    void Separate() {
        if (!_noComma) *_at++ = ',';
        _noComma = false;
    }
    void Open(char c) {
        Room(2);
        Separate();
        *_at++ = c;
        _noComma = true;
    }
    void Close(char c) {
        Put(c);
        _noComma = false;
    }
    void Put(char c) {
        Room(1);
        *_at++ = c;
    }
    void Put(const char* text, size_t size) {
        Room(size);
        PutUnchecked(text, size);
    }
    void PutUnchecked(const char* text, size_t size) {
        std::memcpy(_at, text, size);
        _at += size;
    }
    void PutLongInt(int64_t value);
    void PutString(std::string_view value);

    std::string& _out;
    bool _quoted;
    bool _noComma = true;  // at the start, after an opening bracket or a key
    char* _at;   // the write position inside _out
    char* _end;  // the end of the room _out holds
};

}  // namespace keelwright
