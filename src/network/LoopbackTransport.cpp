/*
 * Links two in-memory ends so that a Send on one lands in the other's inbox and waits for that
 * end's Pump. Each end holds its peer weakly, so neither keeps the other alive.
 */
#include "network/LoopbackTransport.h"

namespace keelwright {

void LoopbackTransport::CreatePair(std::shared_ptr<LoopbackTransport>& a, std::shared_ptr<LoopbackTransport>& b) {
    a = std::make_shared<LoopbackTransport>();
    b = std::make_shared<LoopbackTransport>();
    a->_peer = b;
    b->_peer = a;
    a->_connected = b->_connected = true;
}

LoopbackTransport::~LoopbackTransport() {
    // Destroyed without Close: the peer reports itself disconnected (no listener runs from a
    // destructor, whose owner may be half gone).
    if (auto peer = _peer.lock()) peer->_connected = false;
}

void LoopbackTransport::Send(const NetMessage& message) {
    if (!_connected) return;
    if (auto peer = _peer.lock()) peer->_inbox.push_back(message);
}

void LoopbackTransport::Pump() {
    if (!Received.HasSubscribers()) return;
    while (!_inbox.empty()) {
        // Taken off the queue before the listeners run, so one that pumps again from inside
        // Received does not get the same message twice.
        NetMessage m = std::move(_inbox.front());
        _inbox.pop_front();
        Received.Raise(m);
    }
}

void LoopbackTransport::Close() {
    if (!_connected) return;
    // Cleared before the event, so a listener that calls Close again returns at once.
    _connected = false;
    Closed.Raise("closed");
    if (auto peer = _peer.lock(); peer && peer->_connected) {
        peer->_connected = false;
        peer->Closed.Raise("peer closed");
    }
}

}  // namespace keelwright
