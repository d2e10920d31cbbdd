/*
 * Carries numbered messages between instances over a channel that may lose them, by resending from
 * the oldest one not acknowledged. Post queues a payload on its link, Take turns what is due into
 * frames, and Published and Acked feed back who heard them and how far they were handed on. One
 * cursor per link, sent, drives this: Take moves it forward, Rewind moves it back. RelayInbox
 * keeps the receiver's position and refuses what is out of order, so resending closes the gaps.
 */
#include "RelayDelivery.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

namespace keelwright {

namespace {

void AppendNumber(std::string& out, uint64_t n) {
    char digits[24];
    out.push_back(' ');
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

bool Number(std::string_view text, uint64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string RelayFrame::Data(std::string_view from, uint64_t seq, uint64_t base, std::string_view payload) {
    std::string out;
    out.reserve(48 + from.size() + payload.size());
    out.append("D ").append(from);
    AppendNumber(out, seq);
    AppendNumber(out, base);
    out.push_back('\n');
    out.append(payload);
    return out;
}

std::string RelayFrame::Ack(std::string_view from, uint64_t seq, bool resync) {
    std::string out(resync ? "R " : "A ");
    out.append(from);
    AppendNumber(out, seq);
    out.push_back('\n');
    return out;
}

std::optional<RelayFrame> RelayFrame::Decode(std::string_view text) {
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const std::string_view header = text.substr(0, newline);
    std::array<std::string_view, 4> words;
    size_t count = 0;
    // Running while at equals the size gives a trailing space its own empty word, which is
    // refused: in "A x 5 " the last turn starts at 6 with space also 6.
    for (size_t at = 0; at <= header.size();) {
        const size_t space = std::min(header.find(' ', at), header.size());
        if (count == words.size() || space == at) return std::nullopt;
        words[count++] = header.substr(at, space - at);
        at = space + 1;
    }
    if (count < 3 || words[0].size() != 1) return std::nullopt;
    RelayFrame f;
    f.from = words[1];
    if (!Number(words[2], f.seq)) return std::nullopt;
    f.payload = text.substr(newline + 1);
    switch (words[0][0]) {
        case 'D':
            f.kind = Kind::Data;
            if (count != 4 || !Number(words[3], f.base) || f.seq == 0 || f.base == 0 || f.base > f.seq)
                return std::nullopt;
            return f;
        case 'A':
        case 'R':
            f.kind = static_cast<Kind>(words[0][0]);
            if (count != 3 || !f.payload.empty()) return std::nullopt;
            return f;
        default:
            return std::nullopt;
    }
}

void RelayOutbox::Post(const std::string& to, std::string payload, int64_t nowMs) {
    Link& link = _links[to];
    link.bytes += payload.size();
    link.waiting.push_back({.seq = link.next++, .postedMs = nowMs, .payload = std::move(payload)});
}

void RelayOutbox::GiveUpOld(Link& link, int64_t nowMs) {
    // Messages leave from the front only, so waiting stays numbered without holes and Take can
    // index it by seq - base. Going over the byte cap pushes out messages that are still young.
    while (!link.waiting.empty() &&
           (nowMs - link.waiting.front().postedMs > KeepMilliseconds || link.bytes > KeepBytes)) {
        link.bytes -= link.waiting.front().payload.size();
        link.waiting.pop_front();
        ++_givenUp;
    }
}

namespace {

// Whether a link's oldest message waited too long for its acknowledgement.
template <class Link>
bool Overdue(const Link& link, int64_t nowMs) {
    // The caller has checked that waiting is not empty. After a rewind sent lies below front.seq,
    // so a message already due to go again is not overdue as well.
    const auto& front = link.waiting.front();
    return link.sent >= front.seq && front.publishedMs >= 0 &&
           nowMs - front.publishedMs >= RelayOutbox::ResendMilliseconds;
}

}  // namespace

bool RelayOutbox::Ready(int64_t nowMs) const {
    for (const auto& [to, link] : _links) {
        if (link.waiting.empty()) continue;
        // A deaf link waits for its probe time alone. Otherwise, with sent 4, front 3 and next 6,
        // message 5 is unpublished and max(5, 3) < 6 makes the link ready.
        if (link.deaf ? nowMs >= link.probeAt
                      : std::max(link.sent + 1, link.waiting.front().seq) < link.next || Overdue(link, nowMs))
            return true;
    }
    return false;
}

int64_t RelayOutbox::NextDue() const {
    int64_t due = std::numeric_limits<int64_t>::max();
    for (const auto& [to, link] : _links) {
        if (link.waiting.empty()) continue;
        if (link.deaf) due = std::min(due, link.probeAt);
        else if (link.waiting.front().publishedMs >= 0)
            due = std::min(due, link.waiting.front().publishedMs + ResendMilliseconds);
    }
    return due;
}

std::vector<RelayOutbox::Frame> RelayOutbox::Take(int64_t nowMs, size_t limit) {
    std::vector<Frame> out;
    for (auto& [to, link] : _links) {
        GiveUpOld(link, nowMs);
        if (link.waiting.empty() || out.size() >= limit) continue;
        const uint64_t base = link.waiting.front().seq;
        // An overdue front sends the whole window again, since the receiver drops what comes ahead
        // of a missing message.
        if (!link.deaf && Overdue(link, nowMs)) link.Rewind(base - 1);
        if (link.deaf && nowMs < link.probeAt) continue;
        // A deaf link gets one message, the oldest not heard, until one is heard again.
        const uint64_t first = std::max(link.sent + 1, base);
        const uint64_t end = link.deaf ? std::min(first + 1, link.next) : link.next;
        if (link.deaf) link.probeAt = nowMs + ProbeMilliseconds;
        // With base 5, sent 6 and next 9 this publishes 7 and 8 from waiting[2] and waiting[3].
        // Reaching the limit leaves sent at the last frame taken, and the next Take goes on from
        // there.
        for (uint64_t seq = first; seq < end && out.size() < limit; ++seq) {
            Pending& p = link.waiting[seq - base];
            const bool again = p.publishedMs >= 0;
            _resent += again ? 1 : 0;
            p.publishedMs = nowMs;
            out.push_back({.to = to, .seq = seq, .text = RelayFrame::Data(_self, seq, base, p.payload), .again = again});
            link.sent = seq;
        }
    }
    return out;
}

void RelayOutbox::Published(const std::string& to, uint64_t seq, long long receivers, int64_t nowMs) {
    const auto it = _links.find(to);
    if (it == _links.end()) return;
    Link& link = it->second;
    if (receivers > 0) {
        link.deaf = false;
        return;
    }
    // Nobody subscribed heard it: it and what followed go again, once a probe is heard.
    if (!link.deaf) link.probeAt = nowMs + ProbeMilliseconds;
    link.deaf = true;
    // Rewind only lowers sent, so when 5, 6 and 7 of one batch all reach nobody, sent stays at 4
    // and 5 becomes the probe.
    link.Rewind(seq - 1);
}

void RelayOutbox::Acked(const std::string& to, uint64_t seq, bool resync) {
    const auto it = _links.find(to);
    if (it == _links.end()) return;
    Link& link = it->second;
    // An acknowledgement beyond what was posted is cut to the last number given out, which keeps
    // sent below next.
    seq = std::min(seq, link.next - 1);
    while (!link.waiting.empty() && link.waiting.front().seq <= seq) {
        link.bytes -= link.waiting.front().payload.size();
        link.waiting.pop_front();
    }
    link.sent = std::max(link.sent, seq);
    if (resync) {
        link.Rewind(seq);
        link.deaf = false;
    }
}

void RelayOutbox::LinkLost() {
    for (auto& [to, link] : _links) {
        if (!link.waiting.empty()) link.Rewind(link.waiting.front().seq - 1);
        link.deaf = false;
    }
}

std::vector<std::string> RelayOutbox::Destinations() const {
    std::vector<std::string> out;
    out.reserve(_links.size());
    for (const auto& [to, link] : _links) out.push_back(to);
    return out;
}

size_t RelayOutbox::Waiting() const {
    size_t n = 0;
    for (const auto& [to, link] : _links) n += link.waiting.size();
    return n;
}

bool RelayInbox::Accept(const std::string& from, uint64_t seq, uint64_t base) {
    Source& s = _sources[from];
    // Repeats and early messages are owed an answer too: the earlier acknowledgement may have been
    // lost, and without a new one the sender keeps resending.
    s.owed = true;
    // With delivered 3 and base 7, messages 4 to 6 count as skipped and 7 is next.
    if (base > s.delivered + 1) {
        // The sender gave those up: they are never coming.
        _skipped += base - 1 - s.delivered;
        s.delivered = base - 1;
    }
    // An early message is not stored: with delivered 6, message 8 is refused and is accepted only
    // when it comes after 7.
    if (seq != s.delivered + 1) return false;
    s.delivered = seq;
    return true;
}

std::vector<std::pair<std::string, uint64_t>> RelayInbox::TakeAcks() {
    std::vector<std::pair<std::string, uint64_t>> out;
    for (auto& [from, s] : _sources)
        if (std::exchange(s.owed, false)) out.emplace_back(from, s.delivered);
    return out;
}

std::vector<std::pair<std::string, uint64_t>> RelayInbox::Known() const {
    std::vector<std::pair<std::string, uint64_t>> out;
    out.reserve(_sources.size());
    for (const auto& [from, s] : _sources) out.emplace_back(from, s.delivered);
    return out;
}

}  // namespace keelwright
