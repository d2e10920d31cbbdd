/*
 * Find asks for an open quick room and turns its first outcome into either a human ticket or a
 * handover to an offline search, with _searching letting just one of them through.
 */
#include "network/FirebaseMatchmaker.h"

#include "network/FirebaseRooms.h"
#include "network/OfflineMatchmaker.h"

namespace keelwright {

FirebaseMatchmaker::~FirebaseMatchmaker() {
    // After a found match the operation is left alone.
    if (_searching && _operation) _operation->Cancel();
}

void FirebaseMatchmaker::Find(MatchRequest request, TicketCallback onFound, StatusCallback onStatus) {
    _searching = true;
    if (onStatus) onStatus(MatchmakingText::LookingOnline);
    // The callbacks hold a weak pointer, so they do nothing once the matchmaker is gone. The
    // object must be owned by a shared_ptr for this to work.
    std::weak_ptr<IMatchmaker> self = weak_from_this();
    auto play = [self, onFound](const MatchTicket& ticket) {
        auto me = std::static_pointer_cast<FirebaseMatchmaker>(self.lock());
        if (!me || !me->_searching) return;
        me->_searching = false;
        if (onFound) onFound(ticket);
    };
    auto status = [self, request, onFound, onStatus](const std::string&) {
        auto me = std::static_pointer_cast<FirebaseMatchmaker>(self.lock());
        if (!me || !me->_searching) return;
        me->_searching = false;
        auto offline = std::make_shared<OfflineMatchmaker>(true);
        if (me->_adopt) me->_adopt(offline);  // may let go of this search; `me` keeps it until the end
        offline->Find(request, onFound, onStatus);
    };
    _operation = _rooms->Host(request.mode, true, true, {}, std::move(play), std::move(status), {}, false);
}

void FirebaseMatchmaker::Cancel() {
    // Cleared first, so a late callback is ignored.
    _searching = false;
    if (_operation) _operation->Cancel();
}

}  // namespace keelwright
