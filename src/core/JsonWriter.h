#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keelwright {

// Writes JSON text straight into a string, in one pass, byte for byte as Json::dump() writes the
// same values (compact, UTF-8 kept as it is, floats in their shortest round-trip form).
//
// A quoted writer writes the text already escaped as the contents of a JSON string: what a message
// envelope carries as its payload, without building the payload text first.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out, bool quoted = false) : _out(out), _quoted(quoted) {}

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    // The key of the next value; keys are plain names the program chooses.
    void Key(std::string_view key);

    void Int(int64_t value);
    void Bool(bool value) { Raw(value ? std::string_view("true") : std::string_view("false")); }
    // NaN and infinities are written as null.
    void Double(double value);
    void String(std::string_view value);
    // `value` as the contents of a JSON string, without the quotes, into `out`.
    static void Escape(std::string_view value, std::string& out);

private:
    void Separate() {
        if (_afterKey) _afterKey = false;
        else if (!_first) _out.push_back(',');
        _first = false;
    }
    void Open(char c) {
        Separate();
        _out.push_back(c);
        _first = true;
    }
    void Close(char c) {
        _out.push_back(c);
        _first = false;
    }
    void Raw(std::string_view text) {
        Separate();
        _out.append(text);
    }
    void PutString(std::string_view value);
    void Quote() {
        if (_quoted) _out.push_back('\\');
        _out.push_back('"');
    }

    std::string& _out;
    bool _quoted;
    bool _first = true;
    bool _afterKey = false;
};

}  // namespace keelwright
