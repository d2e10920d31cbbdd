/*
 * Maps room records to and from the JSON kept in the database. A reader gathers the result of
 * every field in one StrictJson, including the 64-bit times and the nested captains, so one bad
 * part refuses the whole record.
 */
#include "network/RoomRecords.h"

#include "network/CloudJson.h"
#include "network/StrictJson.h"

namespace keelwright {

void to_json(Json& j, const RoomCaptain& c) { j = Json{{"uid", c.uid}, {"name", c.name}, {"skin", c.skin}}; }

void to_json(Json& j, const RoomDraft& d) {
    j = Json{{"code", d.code},   {"mode", d.mode},     {"version", d.version}, {"expires", d.expires},
             {"admitUntil", d.admitUntil}, {"open", d.open}, {"quick", d.quick}, {"locked", d.locked},
             {"host", d.host}};
}

void to_json(Json& j, const RoomListing& l) {
    j = Json{{"code", l.code},       {"name", l.name},   {"uid", l.uid},       {"mode", l.mode},
             {"expires", l.expires}, {"quick", l.quick}, {"locked", l.locked}, {"version", l.version}};
}

// The proof is written even when empty, so a claim has the same five keys for open and locked
// rooms.
void to_json(Json& j, const RoomClaim& c) {
    j = Json{{"uid", c.uid}, {"name", c.name}, {"skin", c.skin}, {"proof", c.proof}, {"version", c.version}};
}

bool ReadPayload(const Json& j, RoomCaptain& out) {
    StrictJson r(j);
    r.Str("uid", out.uid).Str("name", out.name).Str("skin", out.skin);
    return r.Ok();
}

bool ReadPayload(const Json& j, OnlineRoom& out) {
    StrictJson r(j);
    r.Str("code", out.code).Int("mode", out.mode).Int("version", out.version);
    // Unix milliseconds are above a trillion, far past the 2147483647 that an int32_t can hold.
    CloudJson::Int64(r, "expires", out.expires);
    CloudJson::Int64(r, "admitUntil", out.admitUntil);
    r.Bool("open", out.open).Bool("quick", out.quick).Bool("locked", out.locked);
    // A missing host is not a failure here and leaves out.host as it was; one that is present but
    // unreadable fails the room.
    if (const Json* host = r.Find("host"); host && !ReadPayload(*host, out.host)) r.Fail();
    if (const Json* guest = r.Find("guest")) {
        // Read into a local so that out.guest is set only from a captain that read completely.
        // With no guest in the text out.guest is not touched, so pass a fresh record.
        RoomCaptain captain;
        if (ReadPayload(*guest, captain)) out.guest = captain;
        else r.Fail();
    }
    return r.Ok();
}

bool ReadPayload(const Json& j, RoomListing& out) {
    StrictJson r(j);
    r.Str("code", out.code).Str("name", out.name).Str("uid", out.uid).Int("mode", out.mode);
    CloudJson::Int64(r, "expires", out.expires);
    r.Bool("quick", out.quick).Bool("locked", out.locked).Int("version", out.version);
    return r.Ok();
}

}  // namespace keelwright
