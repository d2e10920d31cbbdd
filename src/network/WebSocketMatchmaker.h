#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Event.h"
#include "network/IMatchmaker.h"
#include "network/INetTransport.h"
#include "network/StepRoutine.h"

namespace keelwright {

class FirebaseConnection;

// A search through the match server. Ranked: sign in to the cloud account for an ID token, connect,
// join the queue, wait for "match_found" (12 seconds to reach the queue, 110 in it; never a bot).
// Other types: connect and queue; a bot after HumanWaitSeconds or when the connection closes. The
// found transport goes to the ticket, still connected and registered with the network pump.
class WebSocketMatchmaker final : public IMatchmaker {
public:
    static constexpr double ReachQueueSeconds = 12;
    static constexpr double QueueSeconds = 110;

    struct Links {
        std::function<std::shared_ptr<INetTransport>()> newTransport;  // a WebSocketTransport in the game
        FirebaseConnection* cloud = nullptr;  // ranked sign-in; none when private rooms are not configured
        std::string serverUrl;
        AdoptMatchmaker adopt;  // where a fallback search goes (the service in the game)
    };

    explicit WebSocketMatchmaker(Links links) : _links(std::move(links)) {}
    ~WebSocketMatchmaker() override;

    void Find(MatchRequest request, TicketCallback onFound, StatusCallback onStatus) override;
    void Cancel() override;
    void Tick(float dt) override;
    bool IsSearching() const override { return _searching; }

    // The transport of the current search (tests).
    INetTransport* Transport() const { return _transport.get(); }

private:
    static StepRoutine SignIn(std::weak_ptr<IMatchmaker> self, FirebaseConnection* cloud);
    void SignedIn();
    void Connect();
    void OnMessage(const NetMessage& m);
    void OnClosed(const std::string& reason);
    void StopRanked(const std::string& status);
    void Fallback(const std::string& status);
    void CleanUp(bool closeTransport);
    void Unsubscribe();
    bool Ranked() const { return _req.type == static_cast<int32_t>(MatchType::Ranked); }

    Links _links;
    std::shared_ptr<INetTransport> _transport;
    MatchRequest _req;
    TicketCallback _onFound;
    StatusCallback _onStatus;
    double _elapsed = 0;
    bool _joined = false;
    bool _searching = false;
    Event<const NetMessage&>::Token _receivedToken = 0;
    Event<const std::string&>::Token _closedToken = 0;
};

}  // namespace keelwright
