#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.h"
#include "core/JsonParse.h"
#include "core/JsonWriter.h"

namespace keelwright {

// The envelope of every message exchanged with the match server or between the devices of a room
// battle. The payload travels as its own JSON text inside `json`.
struct NetMessage {
    std::string type;
    std::string json;
    int32_t seq = 0;

    static constexpr std::string_view QueueJoin = "queue_join";
    static constexpr std::string_view QueueCancel = "queue_cancel";
    static constexpr std::string_view MatchFound = "match_found";
    static constexpr std::string_view Fleet = "fleet";
    static constexpr std::string_view Action = "action";
    static constexpr std::string_view Leave = "leave";
    static constexpr std::string_view Ready = "ready";
    static constexpr std::string_view Snapshot = "snapshot";
    static constexpr std::string_view Error = "error";

    // A message with the payload's JSON text (seq 0).
    template <class T>
    static NetMessage Make(std::string_view type, const T& payload) {
        return NetMessage{std::string(type), Json(payload).dump(), 0};
    }
    // A message without payload.
    static NetMessage Make(std::string_view type) { return NetMessage{std::string(type), {}, 0}; }

    // The payload read strictly as T (through ReadPayload(const Json&, T&)); nullopt when the text is
    // not JSON or does not read as the record.
    template <class T>
    std::optional<T> Read() const;

    // The envelope's JSON text.
    std::string Encode() const;
    // The envelope's text in one pass, the payload written by `payload(JsonWriter&)` straight into
    // the escaped "json" field: the same bytes as a message made with that payload's text.
    template <class WritePayload>
    static std::string Encode(std::string_view type, int32_t seq, WritePayload&& payload);
    // The same appended to `out`: a sender that keeps one buffer allocates nothing per message.
    template <class WritePayload>
    static void EncodeInto(std::string& out, std::string_view type, int32_t seq, WritePayload&& payload);
    // Reads an envelope; nullopt when the text is not an envelope or its type is empty.
    static std::optional<NetMessage> Decode(std::string_view text);
};

void to_json(Json& j, const NetMessage& m);
bool ReadPayload(const Json& j, NetMessage& out);

// The match server's protocol: its version and the names of the messages it knows.
struct MatchProtocol {
    static constexpr int32_t Version = 3;
    static constexpr std::string_view QueueJoin = NetMessage::QueueJoin;
    static constexpr std::string_view QueueCancel = NetMessage::QueueCancel;
    static constexpr std::string_view MatchFound = NetMessage::MatchFound;
    static constexpr std::string_view Fleet = NetMessage::Fleet;
    static constexpr std::string_view Action = NetMessage::Action;
    static constexpr std::string_view Leave = NetMessage::Leave;
    static constexpr std::string_view Snapshot = NetMessage::Snapshot;
    static constexpr std::string_view Error = NetMessage::Error;
};

template <class WritePayload>
std::string NetMessage::Encode(std::string_view type, int32_t seq, WritePayload&& payload) {
    std::string out;
    out.reserve(4096);
    EncodeInto(out, type, seq, std::forward<WritePayload>(payload));
    return out;
}

template <class WritePayload>
void NetMessage::EncodeInto(std::string& out, std::string_view type, int32_t seq, WritePayload&& payload) {
    out.append(R"({"type":")");
    JsonWriter::Escape(type, out);
    out.append(R"(","json":")");
    {
        JsonWriter quoted(out, true);
        payload(quoted);
    }
    out.append(R"(","seq":)");
    char digits[12];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, seq).ptr);
    out.push_back('}');
}

template <class T>
std::optional<T> NetMessage::Read() const {
    const ParsedJson parsed = ParseJson(json);
    if (!parsed) return std::nullopt;
    T out{};
    if (!ReadPayload(parsed.value, out)) return std::nullopt;
    return out;
}

}  // namespace keelwright
