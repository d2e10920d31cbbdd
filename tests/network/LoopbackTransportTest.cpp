/*
 * Exercises a linked pair of in-process transports from both ends. The fixture listens for
 * messages on b and for closing on both ends, so a test sends through a, pumps b and reads what
 * was recorded. Sending only queues a message; it is delivered inside the receiver's Pump, and
 * stays queued while nobody listens. Closing is reported at once, without a pump.
 */
#include <gtest/gtest.h>

#include "network/LoopbackTransport.h"
#include "network/MatchMessages.h"

namespace keelwright::test {
namespace {

struct LoopbackPair : ::testing::Test {
    std::vector<NetMessage> atB;
    std::vector<std::string> closedA, closedB;
    std::shared_ptr<LoopbackTransport> a, b;
    void SetUp() override {
        LoopbackTransport::CreatePair(a, b);
        b->Received.Subscribe([this](const NetMessage& m) { atB.push_back(m); });
        a->Closed.Subscribe([this](const std::string& r) { closedA.push_back(r); });
        b->Closed.Subscribe([this](const std::string& r) { closedB.push_back(r); });
    }
};

TEST_F(LoopbackPair, EnvelopesArriveAtThePeersPumpInOrderWithTheirPayloads) {
    ASSERT_TRUE(a->IsConnected() && b->IsConnected());
    a->Send(NetMessage::Make(NetMessage::Error, ErrorPayload{"Request rejected"}));
    a->Send(NetMessage{std::string(NetMessage::Snapshot), "{}", 7});
    EXPECT_TRUE(atB.empty());  // nothing before the pump
    b->Pump();
    ASSERT_EQ(atB.size(), 2u);
    EXPECT_EQ(atB[0].Read<ErrorPayload>()->message, "Request rejected");
    EXPECT_EQ(atB[1].seq, 7);
    // The payload travels as a string inside the envelope, hence the escaped quotes, and Make
    // leaves seq at 0.
    EXPECT_EQ(atB[0].Encode(), R"({"type":"error","json":"{\"message\":\"Request rejected\"}","seq":0})");
}

TEST_F(LoopbackPair, MessagesWaitWhileNobodyListens) {
    // A fresh pair is needed because SetUp has already given the fixture's b a listener.
    std::shared_ptr<LoopbackTransport> x, y;
    LoopbackTransport::CreatePair(x, y);
    x->Send(NetMessage::Make(NetMessage::Ready));
    y->Pump();  // no listener yet: kept
    std::vector<NetMessage> got;
    y->Received.Subscribe([&](const NetMessage& m) { got.push_back(m); });
    y->Pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, NetMessage::Ready);
}

TEST_F(LoopbackPair, CloseTellsBothEndsOnceAndStopsSending) {
    a->Close();
    EXPECT_EQ(closedA, std::vector<std::string>{"closed"});
    EXPECT_EQ(closedB, std::vector<std::string>{"peer closed"});
    a->Close();
    b->Close();
    EXPECT_EQ(closedA.size(), 1u);
    EXPECT_EQ(closedB.size(), 1u);
    a->Send(NetMessage::Make(NetMessage::Ready));
    b->Pump();
    EXPECT_TRUE(atB.empty());
}

TEST_F(LoopbackPair, ADestroyedEndLeavesItsPeerDisconnected) {
    // Unlike Close, destruction raises no Closed event on the peer; only IsConnected shows it.
    a.reset();
    EXPECT_FALSE(b->IsConnected());
    EXPECT_TRUE(closedB.empty());
}

}  // namespace
}  // namespace keelwright::test
