#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keelwright {

// Delivery between instances over a channel that may lose messages (Redis pub/sub drops whatever is
// published while the receiver is not subscribed, and a restart drops what is on its way). Every
// message to one instance is numbered on that link from 1; the receiver hands them on in order, once,
// and says each beat how far it got; the sender keeps what was not acknowledged and publishes it again
// when the link to Redis is made again, when the receiver says it subscribed again, when a publish
// reached nobody (then only the oldest, as a probe, until one is heard), or when an acknowledgement is
// overdue. What waited longer than KeepMilliseconds is given up (the battle's own numbering repairs
// that by a full snapshot), and the receiver is told so by the oldest number each message carries.

// One text on an instance's channel.
//   "D FROM SEQ BASE\n" + payload   message SEQ on the link from FROM; FROM holds nothing below BASE
//   "A FROM SEQ\n"                  FROM has handed on every message up to SEQ of the link to it
//   "R FROM SEQ\n"                  the same, from a subscription made again: the rest, please, now
struct RelayFrame {
    enum class Kind : char { Data = 'D', Ack = 'A', Resync = 'R' };
    Kind kind = Kind::Data;
    std::string_view from;
    uint64_t seq = 0;
    uint64_t base = 0;
    std::string_view payload;

    static std::string Data(std::string_view from, uint64_t seq, uint64_t base, std::string_view payload);
    static std::string Ack(std::string_view from, uint64_t seq, bool resync);
    // nullopt for anything else; the views point into `text`.
    static std::optional<RelayFrame> Decode(std::string_view text);
};

// The sending side: the messages on their way to each instance. Not thread-safe.
class RelayOutbox {
public:
    struct Frame {
        std::string to;
        uint64_t seq = 0;
        std::string text;  // RelayFrame::Data
        bool again = false;  // published before
    };

    explicit RelayOutbox(std::string self) : _self(std::move(self)) {}

    void Post(const std::string& to, std::string payload, int64_t nowMs);
    // Whether Take has something to publish at `nowMs`; and the earliest time it will (a probe or an
    // overdue acknowledgement), INT64_MAX for none.
    bool Ready(int64_t nowMs) const;
    int64_t NextDue() const;
    // What to publish now, in order on each link, at most `limit` frames.
    std::vector<Frame> Take(int64_t nowMs, size_t limit = 4096);
    // The answer to publishing frame `seq` to `to`: how many subscribers heard it.
    void Published(const std::string& to, uint64_t seq, long long receivers, int64_t nowMs);
    void Acked(const std::string& to, uint64_t seq, bool resync);
    // The link to Redis broke: whatever was not acknowledged may be lost and goes again.
    void LinkLost();

    // The instances this one sends to.
    std::vector<std::string> Destinations() const;
    size_t Waiting() const;
    uint64_t Resent() const { return _resent; }
    uint64_t GivenUp() const { return _givenUp; }

    static constexpr int64_t ProbeMilliseconds = 200;
    static constexpr int64_t ResendMilliseconds = 3000;  // three beats without an acknowledgement
    static constexpr int64_t KeepMilliseconds = 10000;
    static constexpr size_t KeepBytes = size_t{32} << 20;  // per link

private:
    struct Pending {
        uint64_t seq = 0;
        int64_t postedMs = 0;
        int64_t publishedMs = -1;  // -1 until published
        std::string payload;
    };
    struct Link {
        uint64_t next = 1;            // the number of the next message posted
        uint64_t sent = 0;            // every message up to this one is published (since the last rewind)
        std::deque<Pending> waiting;  // not acknowledged, in order, numbered from front().seq
        size_t bytes = 0;
        bool deaf = false;            // a publish reached nobody: probing with the oldest unheard
        int64_t probeAt = 0;
        void Rewind(uint64_t to) {
            if (to < sent) sent = to;
        }
    };
    void GiveUpOld(Link& link, int64_t nowMs);

    std::string _self;
    std::unordered_map<std::string, Link> _links;  // kept for good: a link's numbering never restarts
    uint64_t _resent = 0;
    uint64_t _givenUp = 0;
};

// The receiving side: how far each sender's link was handed on. Not thread-safe.
class RelayInbox {
public:
    // Whether the message is to be handed on: false for a repeat, or for one ahead of a message still
    // missing (it comes again after that one).
    bool Accept(const std::string& from, uint64_t seq, uint64_t base);
    // The acknowledgements owed since the last call: each sender heard and how far it was handed on.
    std::vector<std::pair<std::string, uint64_t>> TakeAcks();
    // Every sender ever heard, and how far.
    std::vector<std::pair<std::string, uint64_t>> Known() const;
    uint64_t Skipped() const { return _skipped; }

private:
    struct Source {
        uint64_t delivered = 0;
        bool owed = false;
    };
    std::unordered_map<std::string, Source> _sources;
    uint64_t _skipped = 0;
};

}  // namespace keelwright
