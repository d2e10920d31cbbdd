#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keelwright {

// One message between two match server instances, as one text: a header line of words, then the
// body.
//   "S HOST HANDLE CONN EPOCH SEQ - -\n" + envelope  the host sends the envelope to the player's connection CONN
//   "C HOST HANDLE CONN EPOCH SEQ - -\n" + envelope  the host closes that connection, after the envelope if any
//   "T FROM HANDLE CONN EPOCH SEQ - -\n" + text      the player's instance passes on what the player sent
//   "X FROM HANDLE CONN EPOCH 0 - -\n"               the player's connection is gone
//   "G FROM HANDLE CONN EPOCH 0 - -\n"               the player missed a message: a fresh snapshot, please
//   "J FROM 0 CONN 0 0 ID SLOT\n" + account          the player at CONN asks for its seat in battle ID
//   "N HOST 0 CONN 0 0 - -\n"                        the host refused that seat
//   "M HOST 0 CONN EPOCH 0 ID -\n" + new host        the battle moved to another host: follow it there
// EPOCH is the battle's epoch as the sender knows it (0 when it does not), SEQ counts the messages of
// one player's link in each direction from 1, so a lost one shows as a gap; SLOT is 0, 1 or "-".
struct RelayMessage {
    enum class Kind : char {
        Send = 'S',
        Close = 'C',
        Text = 'T',
        Gone = 'X',
        Resend = 'G',
        Seat = 'J',
        NoSeat = 'N',
        Moved = 'M',
    };
    Kind kind = Kind::Send;
    std::string from = {};  // the instance that sent it
    uint64_t handle = 0;  // the player's handle on the battle's host
    uint64_t conn = 0;    // the player's connection on its own instance
    uint64_t epoch = 0;
    uint64_t seq = 0;
    std::string battle = {};  // Seat and Moved
    int slot = -1;       // Seat: the seat asked for by number, -1 for the account's own
    std::string body = {};

    std::string Encode() const;
    // nullopt for anything that is not a whole message of a known kind.
    static std::optional<RelayMessage> Decode(std::string_view text);

    friend bool operator==(const RelayMessage&, const RelayMessage&) = default;
};

}  // namespace keelwright
