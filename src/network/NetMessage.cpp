/*
 * Writes and reads the envelope that carries a message's type, payload text and sequence number.
 * Decode first tries the exact layout of Encode, then falls back to a full parse for other spacing
 * or field order.
 */
#include "network/NetMessage.h"

#include "core/CompactJsonScanner.h"
#include "network/StrictJson.h"

namespace keelwright {

void to_json(Json& j, const NetMessage& m) {
    j = Json::object();
    j["type"] = m.type;
    j["json"] = m.json;
    j["seq"] = m.seq;
}

bool ReadPayload(const Json& j, NetMessage& out) {
    StrictJson r(j);
    r.Str("type", out.type).Str("json", out.json).Int("seq", out.seq);
    return r.Ok();
}

std::string NetMessage::Encode() const {
    std::string out;
    // An eighth extra leaves room for escaped quotes in the payload. The fixed text takes 28
    // characters and the longest number 11, so 40 covers both.
    out.reserve(json.size() + json.size() / 8 + type.size() + 40);
    out.append(R"({"type":")");
    JsonWriter::Escape(type, out);
    out.append(R"(","json":")");
    JsonWriter::Escape(json, out);
    out.append(R"(","seq":)");
    // Fits "-2147483648", 11 characters. to_chars writes no terminator, so the append goes by its
    // end pointer.
    char digits[12];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, seq).ptr);
    out.push_back('}');
    return out;
}

std::optional<NetMessage> NetMessage::Decode(std::string_view text) {
    // The envelope as Encode writes it is read straight from its characters; any other text through
    // the document, which decides every refusal.
    NetMessage m;
    CompactJsonScanner t(text);
    if (t.Literal(R"({"type":)") && t.String(m.type) && t.Literal(R"(,"json":)") && t.String(m.json) &&
        t.Literal(R"(,"seq":)") && t.Int(m.seq) && t.Literal("}") && t.AtEnd() && !m.type.empty())
        return m;
    // The quick attempt may have filled some fields before it failed.
    m = NetMessage{};
    const auto j = StrictJson::Parse(text);
    if (!j) return std::nullopt;
    if (!ReadPayload(*j, m) || m.type.empty()) return std::nullopt;
    return m;
}

}  // namespace keelwright
