#pragma once

// A transport whose connection the test opens, feeds and drops by hand, and which records what is sent.
#include <string>
#include <vector>

#include "network/INetTransport.h"

namespace keelwright::test {

class FakeTransport final : public INetTransport {
public:
    bool connected = false;
    bool closed = false;
    std::string url;
    std::vector<NetMessage> sent;

    bool IsConnected() const override { return connected; }
    void Connect(const std::string& u) override { url = u; }
    void Send(const NetMessage& m) override {
        if (connected) sent.push_back(m);
    }
    void Pump() override {}
    void Close() override {
        connected = false;
        closed = true;
    }

    void Deliver(const NetMessage& m) { Received.Raise(m); }
    void Drop(const std::string& reason = "gone") {
        connected = false;
        Closed.Raise(reason);
    }
    std::vector<std::string> SentTypes() const {
        std::vector<std::string> types;
        for (const auto& m : sent) types.push_back(m.type);
        return types;
    }
};

}  // namespace keelwright::test
