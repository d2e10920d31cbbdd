#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Json.h"

namespace keelwright {

// One player as the other sees them.
struct RoomCaptain {
    std::string uid;
    std::string name;  // cleaned, at most 20 characters
    std::string skin;  // equipped ship skin
};

// The room as its host writes it under rooms/<code>. Times are Unix milliseconds of the host's clock.
struct RoomDraft {
    std::string code;
    int32_t mode = 0;     // GameMode
    int32_t version = 0;  // 1 quick, 2 lobby, 3 lobby with every card
    int64_t expires = 0;
    int64_t admitUntil = 0;
    bool open = false;
    bool quick = false;
    bool locked = false;
    RoomCaptain host;
};

// A room read back: the draft plus the guest's claim (absent, or with an empty uid, while free).
struct OnlineRoom : RoomDraft {
    std::optional<RoomCaptain> guest;

    bool SeatFree() const { return !guest || guest->uid.empty(); }
};

// The public directory entry of an open room; `expires` holds the room's admitUntil.
struct RoomListing {
    std::string code;
    std::string name;
    std::string uid;
    int32_t mode = 0;
    int64_t expires = 0;
    bool quick = false;
    bool locked = false;
    int32_t version = 0;
};

// The guest's claim on a room of version 2 or more.
struct RoomClaim {
    std::string uid;
    std::string name;
    std::string skin;
    std::string proof;  // the password proof of a locked room, else empty
    int32_t version = 0;
};

void to_json(Json& j, const RoomCaptain& c);
void to_json(Json& j, const RoomDraft& d);  // without a guest: the host never writes one
void to_json(Json& j, const RoomListing& l);
void to_json(Json& j, const RoomClaim& c);

// Strict readers for records that come from the database.
bool ReadPayload(const Json& j, RoomCaptain& out);
bool ReadPayload(const Json& j, OnlineRoom& out);
bool ReadPayload(const Json& j, RoomListing& out);

}  // namespace keelwright
