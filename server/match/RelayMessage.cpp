/*
 * Turns a relay message into one text and back: eight words on a header line, then the body as it
 * stands. Encode and Decode must agree on the order of the words, and Decode refuses a header with
 * more or fewer.
 */
#include "RelayMessage.h"

#include <array>
#include <charconv>

namespace keelwright {

namespace {

// These are the letters of RelayMessage::Kind. Decode casts a letter to Kind only after finding it
// here, so a kind added to the enum must be added here too.
constexpr std::string_view Kinds = "SCTXGJNM";
constexpr size_t Words = 8;

// Decode refuses an empty word, so "-" stands for an empty text and is turned back there.
std::string_view Word(std::string_view text) { return text.empty() ? std::string_view("-") : text; }

bool Number(std::string_view text, uint64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string RelayMessage::Encode() const {
    std::string out;
    out.reserve(64 + from.size() + battle.size() + body.size());
    out.push_back(static_cast<char>(kind));
    auto word = [&out](std::string_view w) {
        out.push_back(' ');
        out.append(w);
    };
    auto number = [&out](uint64_t n) {
        char digits[24];
        out.push_back(' ');
        out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    };
    word(Word(from));
    number(handle);
    number(conn);
    number(epoch);
    number(seq);
    word(Word(battle));
    if (slot >= 0) number(static_cast<uint64_t>(slot));
    else word("-");
    out.push_back('\n');
    out.append(body);
    return out;
}

std::optional<RelayMessage> RelayMessage::Decode(std::string_view text) {
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const std::string_view header = text.substr(0, newline);
    std::array<std::string_view, Words> words;
    size_t count = 0;
    for (size_t at = 0; at <= header.size();) {
        const size_t space = std::min(header.find(' ', at), header.size());
        if (count == Words || space == at) return std::nullopt;  // too many words, or an empty one
        words[count++] = header.substr(at, space - at);
        at = space + 1;
    }
    if (count != Words || words[0].size() != 1 || Kinds.find(words[0][0]) == std::string_view::npos)
        return std::nullopt;
    RelayMessage m;
    m.kind = static_cast<Kind>(words[0][0]);
    m.from = words[1] == "-" ? std::string() : std::string(words[1]);
    if (!Number(words[2], m.handle) || !Number(words[3], m.conn) || !Number(words[4], m.epoch) ||
        !Number(words[5], m.seq))
        return std::nullopt;
    m.battle = words[6] == "-" ? std::string() : std::string(words[6]);
    // Any other slot is refused; "-" leaves the default of -1.
    if (words[7] == "0" || words[7] == "1") m.slot = words[7][0] - '0';
    else if (words[7] != "-") return std::nullopt;
    // Only the first newline separates, so the body may hold more of them.
    m.body = text.substr(newline + 1);
    return m;
}

}  // namespace keelwright
