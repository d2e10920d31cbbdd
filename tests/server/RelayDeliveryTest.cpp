#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "RelayDelivery.h"

using namespace keelwright;

namespace {

TEST(RelayFrame, RoundTripsAndRefusesWhatIsNotAFrame) {
    const std::string data = RelayFrame::Data("north", 7, 3, "S north 1 2 3 4 - -\nline\nmore");
    const auto d = RelayFrame::Decode(data);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind, RelayFrame::Kind::Data);
    EXPECT_EQ(d->from, "north");
    EXPECT_EQ(d->seq, 7u);
    EXPECT_EQ(d->base, 3u);
    EXPECT_EQ(d->payload, "S north 1 2 3 4 - -\nline\nmore");
    for (const bool resync : {false, true}) {
        const std::string ack = RelayFrame::Ack("south", 42, resync);  // the frame's views point into it
        const auto a = RelayFrame::Decode(ack);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind, resync ? RelayFrame::Kind::Resync : RelayFrame::Kind::Ack);
        EXPECT_EQ(a->from, "south");
        EXPECT_EQ(a->seq, 42u);
    }
    for (const char* bad : {"", "D north 1 1", "D north 1\nx", "D north 0 0\n", "D north 2 3\n", "D north 1 x\n",
                            "D  north 1 1\n", "A south 4 4\n", "A south 4\nx", "Q north 1 1\n", "DD north 1 1\n",
                            "D north -1 1\n", "S north 1 2 3 4 - -\nbody"})
        EXPECT_FALSE(RelayFrame::Decode(bad)) << bad;
}

// One link from north to south over a channel that an outage disturbs from 1 s to 2 s of simulated
// time, in one of the ways Redis pub/sub loses messages. North posts a message every 50 ms for 3 s;
// south acknowledges each beat (1 s). Every message must reach south once, in order, and those
// posted during the outage soon after it ends.
struct Outage {
    const char* name;
    bool answered;      // the publishes get an answer during the outage (the link to Redis holds)
    long long heard;    // their answer: subscribers that heard them
    bool delivered;     // they reach south
    bool acksArrive;    // south's acknowledgements reach north
    bool linkLost;      // north's link to Redis broke and is made again as the outage ends
    bool resync;        // south subscribes again as the outage ends
    int64_t withinMs;   // how soon after the outage every message posted during it arrived
};

void PrintTo(const Outage& c, std::ostream* os) { *os << c.name; }

class RelayDeliveryAcrossAnOutage : public ::testing::TestWithParam<Outage> {};

TEST_P(RelayDeliveryAcrossAnOutage, EveryMessageArrivesOnceInOrder) {
    const Outage& o = GetParam();
    RelayOutbox north("north");
    RelayInbox south;
    std::vector<int> arrived;
    int posted = 0;
    int postedByOutageEnd = 0;
    int64_t caughtUpAt = -1;
    constexpr int64_t Step = 50, Start = 1000, End = 2000, Stop = 3000;
    for (int64_t now = 0; now <= 20000; now += Step) {
        const bool outage = now >= Start && now < End;
        if (now < Stop) north.Post("south", std::to_string(++posted), now);
        if (now == End) {
            postedByOutageEnd = posted;
            if (o.linkLost) north.LinkLost();
            if (o.resync)
                for (const auto& [from, seq] : south.Known()) north.Acked("south", seq, true);
        }
        if (north.Ready(now))
            for (const auto& f : north.Take(now)) {
                if (outage && !o.answered) continue;
                north.Published(f.to, f.seq, outage ? o.heard : 1, now);
                if (outage && !o.delivered) continue;
                const auto frame = RelayFrame::Decode(f.text);
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->from, "north");
                if (south.Accept(std::string(frame->from), frame->seq, frame->base))
                    arrived.push_back(std::stoi(std::string(frame->payload)));
            }
        if (now % 1000 == 0)
            for (const auto& [from, seq] : south.TakeAcks())
                if (!outage || o.acksArrive) north.Acked("south", seq, false);
        if (caughtUpAt < 0 && now >= End && static_cast<int>(arrived.size()) >= postedByOutageEnd) caughtUpAt = now;
    }
    std::vector<int> expected(posted);
    for (int i = 0; i < posted; ++i) expected[i] = i + 1;
    EXPECT_EQ(arrived, expected);
    EXPECT_EQ(north.Waiting(), 0u);
    EXPECT_EQ(north.GivenUp(), 0u);
    EXPECT_EQ(south.Skipped(), 0u);
    ASSERT_GE(caughtUpAt, End);
    EXPECT_LE(caughtUpAt - End, o.withinMs);
}

INSTANTIATE_TEST_SUITE_P(
    Outages, RelayDeliveryAcrossAnOutage,
    ::testing::Values(
        // Redis restarted: nothing answered, nothing delivered, both links made again.
        Outage{"RedisRestarted", false, 0, false, false, true, true, 0},
        // South's subscription was down while Redis stayed: the publishes reached nobody, and the
        // oldest is tried again until south hears it (with or without south saying it is back).
        Outage{"NobodySubscribed", true, 0, false, false, false, true, 0},
        Outage{"NobodySubscribedAndNoWord", true, 0, false, false, false, false, RelayOutbox::ProbeMilliseconds + 50},
        // Published to a subscriber that lost them on the way (its connection broke with them unread).
        Outage{"LostOnTheWayThenSubscribedAgain", true, 1, false, false, false, true, 0},
        Outage{"LostOnTheWayAndNoWord", true, 1, false, false, false, false, RelayOutbox::ResendMilliseconds + 1000},
        // Delivered, but the acknowledgements were lost: resent later, and south hands nothing on twice.
        Outage{"AcknowledgementsLost", true, 1, true, false, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// South hears nothing for 15 s: what waited over ten seconds is given up rather than kept for good,
// south is told by the oldest number still held, skips the rest, and the link goes on.
TEST(RelayDelivery, WhatWaitedTooLongIsGivenUpAndTheLinkGoesOn) {
    RelayOutbox north("north");
    RelayInbox south;
    std::vector<int> arrived;
    int posted = 0;
    for (int64_t now = 0; now <= 20000; now += 100) {
        north.Post("south", std::to_string(++posted), now);
        const bool deaf = now < 15000;
        for (const auto& f : north.Take(now)) {
            north.Published(f.to, f.seq, deaf ? 0 : 1, now);
            if (deaf) continue;
            const auto frame = RelayFrame::Decode(f.text);
            ASSERT_TRUE(frame);
            if (south.Accept(std::string(frame->from), frame->seq, frame->base))
                arrived.push_back(std::stoi(std::string(frame->payload)));
        }
        if (now % 1000 == 0)
            for (const auto& [from, seq] : south.TakeAcks()) north.Acked("south", seq, false);
    }
    ASSERT_FALSE(arrived.empty());
    // Some given up had arrived, their acknowledgement not yet back.
    EXPECT_GT(south.Skipped(), 0u);
    EXPECT_GE(north.GivenUp(), south.Skipped());
    EXPECT_EQ(arrived.front(), static_cast<int>(south.Skipped()) + 1);
    for (size_t i = 1; i < arrived.size(); ++i) EXPECT_EQ(arrived[i], arrived[i - 1] + 1);
    EXPECT_EQ(arrived.back(), posted);
}

// An acknowledgement lost: the messages go again once it is overdue, and south hands none on twice.
TEST(RelayDelivery, RepeatsAreNotHandedOnTwice) {
    RelayOutbox north("north");
    RelayInbox south;
    for (int i = 0; i < 5; ++i) north.Post("south", "m", 0);
    int handedOn = 0;
    for (const int64_t now : {int64_t{0}, RelayOutbox::ResendMilliseconds}) {
        const auto frames = north.Take(now);
        ASSERT_EQ(frames.size(), 5u);
        for (const auto& f : frames) {
            EXPECT_EQ(f.again, now > 0);
            north.Published(f.to, f.seq, 1, now);
            const auto frame = RelayFrame::Decode(f.text);
            ASSERT_TRUE(frame);
            handedOn += south.Accept("north", frame->seq, frame->base) ? 1 : 0;
        }
        EXPECT_EQ(south.TakeAcks().size(), 1u);  // the first one is lost
    }
    EXPECT_EQ(handedOn, 5);
    EXPECT_EQ(north.Resent(), 5u);
    north.Acked("south", 5, false);
    EXPECT_EQ(north.Waiting(), 0u);
    EXPECT_FALSE(north.Ready(RelayOutbox::ResendMilliseconds * 3));
}

// Links to different instances are numbered apart: one that hears nothing holds the other up in nothing.
TEST(RelayDelivery, ADeafInstanceHoldsNoOtherLinkUp) {
    RelayOutbox north("north");
    RelayInbox south;
    int arrived = 0;
    for (int64_t now = 0; now < 2000; now += 100) {
        north.Post("gone", "lost", now);
        north.Post("south", "x", now);
        for (const auto& f : north.Take(now)) {
            north.Published(f.to, f.seq, f.to == "gone" ? 0 : 1, now);
            const auto frame = RelayFrame::Decode(f.text);
            if (f.to == "south" && frame && south.Accept("north", frame->seq, frame->base)) ++arrived;
        }
    }
    EXPECT_EQ(arrived, 20);
}

}  // namespace
