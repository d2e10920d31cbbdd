#pragma once

#include <memory>

#include "network/IMatchmaker.h"

namespace keelwright {

class RoomClient;
class RoomOperation;

// Casual play against people: a quick room. When the room fails or finds no rival, a computer
// opponent stands in (the room's own message is not shown).
class FirebaseMatchmaker final : public IMatchmaker {
public:
    FirebaseMatchmaker(RoomClient& rooms, AdoptMatchmaker adopt) : _rooms(&rooms), _adopt(std::move(adopt)) {}
    ~FirebaseMatchmaker() override;

    void Find(MatchRequest request, TicketCallback onFound, StatusCallback onStatus) override;
    void Cancel() override;
    void Tick(float) override {}  // the room routine runs by itself
    bool IsSearching() const override { return _searching; }

private:
    RoomClient* _rooms;
    AdoptMatchmaker _adopt;
    std::shared_ptr<RoomOperation> _operation;
    bool _searching = false;
};

}  // namespace keelwright
