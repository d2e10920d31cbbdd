#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/MatchTicket.h"
#include "network/FirebaseConnection.h"
#include "network/RoomRecords.h"

namespace keelwright {

// Handle of one running host or join operation. A cancelled operation calls nothing afterwards.
class RoomOperation {
public:
    bool Cancelled() const { return _cancelled; }
    void Cancel() { _cancelled = true; }

private:
    bool _cancelled = false;
};

// The local player as the rooms present them: the profile's name and equipped skin.
struct RoomProfile {
    std::string name;
    std::string skin;
};

// Private and quick rooms of one player over one cloud connection. The game has one (reached
// through FirebaseRooms); tests make one per player.
class RoomClient {
public:
    using Ready = std::function<void(const std::string& code)>;
    using Play = std::function<void(const MatchTicket& ticket)>;
    using Message = std::function<void(const std::string& message)>;
    using ListResult = std::function<void(std::optional<std::vector<RoomListing>> listings)>;

    // `connection` may be null (online rooms not configured). `profile` reads the player's name and
    // skin; by default the save's.
    explicit RoomClient(std::unique_ptr<FirebaseConnection> connection, std::function<RoomProfile()> profile = {});
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    FirebaseConnection* Connection() const { return _connection.get(); }
    bool Configured() const { return _connection && _connection->Settings.has_value(); }

    // One read of the public directory: the listings still admitting a guest, or nullopt when the
    // read failed (or rooms are not configured).
    void Public(ListResult result);
    // Creates a room (`mode` 0 Classic, 1 Extreme; `open` lists it; `quick` is matchmaking's short
    // room, which first tries to join a rival's) and waits for a guest. `ready` gets the code once
    // the room is up (for "SHARE INVITE"); the operation then ends with exactly one `play` (the
    // host's ticket) or one `status` sentence, or silently once cancelled. `password` empty = none;
    // `allCards` (lobby rooms only) makes an Extreme room where both captains hold every card.
    std::shared_ptr<RoomOperation> Host(int32_t mode, bool open, bool quick, Ready ready, Play play, Message status,
                                        std::string password = {}, bool allCards = false);
    // Claims the seat of the room named by a code or an invitation link: one `play` (the guest's
    // ticket) or one `error` sentence, or silence once cancelled.
    std::shared_ptr<RoomOperation> Join(std::string_view input, Play play, Message error, std::string password = {});
    RoomCaptain Captain() const;

    // Once a frame: advances the connection's step routines.
    void Tick();
    // At quit: cancels every operation, so hosted rooms are cleared, listings removed and seats
    // claimed after a cancel given back; returns at once. Routines() then shows what still runs.
    void Shutdown();
    // A battle's room to retire early at quit.
    bool ShuttingDown() const { return _shuttingDown; }

    // New room codes (tests fix them).
    std::function<std::string()> NewCode;

private:
    StepRoutine List(ListResult result);
    StepRoutine Wait(std::shared_ptr<RoomOperation> operation, int32_t mode, bool open, bool quick, Ready ready,
                     Play play, Message status, std::string password, bool allCards);
    StepRoutine JoinRoutine(std::shared_ptr<RoomOperation> operation, std::string code, std::string password, Play play,
                            Message error);
    StepRoutine Claim(std::string code, std::string password, std::shared_ptr<RoomOperation> operation,
                      std::function<void(const OnlineRoom&)> result, std::function<void(bool)> reportLock);
    StepRoutine ClearHosting(std::string code, bool listed);
    std::shared_ptr<RoomOperation> Track(std::shared_ptr<RoomOperation> operation);

    std::unique_ptr<FirebaseConnection> _connection;
    std::function<RoomProfile()> _profile;
    std::vector<std::weak_ptr<RoomOperation>> _operations;
    bool _shuttingDown = false;
};

// The game's rooms: the static entry points forward to one RoomClient made by Initialize.
class FirebaseRooms {
public:
    static constexpr std::string_view Entry = "rooms/";
    static constexpr std::string_view Directory = "directory/";
    static constexpr std::string_view Locks = "roomLocks/";
    static constexpr int64_t RoomTime = 7'200'000;
    static constexpr int64_t LobbyTime = 600'000;
    static constexpr int64_t QuickTime = 20'000;
    static constexpr int32_t AllCardsVersion = 3;
    // The public list shows at most this many rooms (the latest to expire); a longer reply is cut.
    static constexpr size_t ListedRooms = 35;
    // The proof's salt: the same on every installation (it only keeps proofs of one password
    // different from room to room and from other applications).
    static constexpr std::string_view ProofPrefix = "keelwright-pwd1:";

    static constexpr const char* Unavailable = "Online rooms are unavailable.";
    static constexpr const char* InvalidCode = "Enter a valid room code.";
    static constexpr const char* NoConnection = "Could not connect to online play.";
    static constexpr const char* CreateFailed = "Could not create the room.";
    static constexpr const char* ProtectFailed = "Could not protect the room.";
    static constexpr const char* ListFailed = "Could not list the room.";
    static constexpr const char* NoRival = "No online rival found.";
    static constexpr const char* RoomClosed = "The room closed. Create a new room to try again.";
    static constexpr const char* LockedRefused = "Password incorrect or room no longer available.";
    static constexpr const char* RoomRefused = "That room is full, expired, or unavailable.";

    // The settings resource "KeelWright/Online" (and the emulator variables) give the connection;
    // without valid settings the rooms exist without one. `http` must outlive the rooms.
    static void Initialize(ICloudHttp& http);
    // Installs a client (tests); null removes it.
    static void Install(std::unique_ptr<RoomClient> client);
    static RoomClient* Client();

    static FirebaseConnection* Connection();
    static bool Configured();
    static void Public(RoomClient::ListResult result);
    static std::shared_ptr<RoomOperation> Host(int32_t mode, bool open, bool quick, RoomClient::Ready ready,
                                               RoomClient::Play play, RoomClient::Message status,
                                               std::string password = {}, bool allCards = false);
    static std::shared_ptr<RoomOperation> Join(std::string_view input, RoomClient::Play play, RoomClient::Message error,
                                               std::string password = {});
    static RoomCaptain Captain();

    // The code in the link the application was opened with.
    static std::optional<std::string> Invitation();
    // The launch link: the first command-line argument holding "://" (an https invitation or a
    // keelwright://join/CODE link).
    static void SetLaunchArguments(const std::vector<std::string>& args);
    static std::optional<std::string> ParseInvite(std::string_view url);
    static std::optional<std::string> NormalizeCode(std::string_view input);
    static std::string Clean(std::string_view name);
    static std::string Proof(std::string_view code, std::string_view password);
    static std::optional<RoomListing> Rival(const std::optional<std::vector<RoomListing>>& list, std::string_view uid,
                                            int32_t mode);
    static MatchTicket Ticket(const OnlineRoom& room, bool host);
    // Ten upper-case hexadecimal digits from a new random GUID.
    static std::string NewCode();

};

// The room client and the launch link, owned by the installed services.
struct FirebaseRoomsState {
    std::unique_ptr<RoomClient> client;
    std::string launchLink;
};

}  // namespace keelwright
