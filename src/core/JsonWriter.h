#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace keelwright {

// Writes JSON text straight into a string, in one pass, byte for byte as Json::dump() writes the
// same values (compact, UTF-8 kept as it is, floats in their shortest round-trip form).
//
// A quoted writer writes the text already escaped as the contents of a JSON string: what a message
// envelope carries as its payload, without building the payload text first.
//
// The text reaches `out` in chunks: it is complete once Flush() ran or the writer is gone.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out, bool quoted = false) : _out(out), _quoted(quoted) {}
    ~JsonWriter() { Flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // The key of the next value.
    void Key(std::string_view key) {
        Separate();
        PutString(key);
        Put(':');
        _afterKey = true;
    }

    void Int(int64_t value) {
        Separate();
        if (value >= 0 && value < 10) Put(static_cast<char>('0' + value));  // most of a snapshot: grid marks
        else PutInt(value);
    }
    void Bool(bool value) {
        Separate();
        if (value) Put("true", 4);
        else Put("false", 5);
    }
    // NaN and infinities are written as null.
    void Double(double value);
    void String(std::string_view value) {
        Separate();
        PutString(value);
    }

    void Flush() {
        _out.append(_buffer, _used);
        _used = 0;
    }

    // `value` as the contents of a JSON string, without the quotes, into `out`.
    static void Escape(std::string_view value, std::string& out);

private:
    void Separate() {
        if (_afterKey) _afterKey = false;
        else if (!_first) Put(',');
        _first = false;
    }
    void Open(char c) {
        Separate();
        Put(c);
        _first = true;
    }
    void Close(char c) {
        Put(c);
        _first = false;
    }
    void Put(char c) {
        if (_used == sizeof _buffer) Flush();
        _buffer[_used++] = c;
    }
    void Put(const char* text, size_t size) {
        if (_used + size > sizeof _buffer) {
            Flush();
            if (size > sizeof _buffer) {
                _out.append(text, size);
                return;
            }
        }
        std::memcpy(_buffer + _used, text, size);
        _used += size;
    }
    void Quote() {
        if (_quoted) Put("\\\"", 2);
        else Put('"');
    }
    void PutInt(int64_t value);
    void PutString(std::string_view value);

    std::string& _out;
    bool _quoted;
    bool _first = true;
    bool _afterKey = false;
    size_t _used = 0;
    char _buffer[1024];
};

}  // namespace keelwright
