/*
 * Lets two players meet in a room kept as a database record: the host writes it and polls it, the
 * guest claims its free seat, and each side builds a match ticket from it. FirebaseRooms holds the
 * helpers for codes and records and forwards to the one RoomClient in the registry, which
 * Initialize or Install must set first. RoomClient starts its work as routines on the connection,
 * and Tick moves them on. Caller and routine share a RoomOperation, whose cancelled flag the
 * routines look at between requests, so that they fall silent and take their records back.
 */
#include "network/FirebaseRooms.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "core/Clock.h"
#include "core/Log.h"
#include "core/ServiceRegistry.h"
#include "core/ResourceFolder.h"
#include "profile/CaptainName.h"
#include "profile/SaveService.h"

namespace keelwright {

namespace {
FirebaseRoomsState& Rooms() { return ServiceRegistry::Ensure(ServiceRegistry::Current().rooms); }
}  // namespace

namespace {

using Reply = FirebaseConnection::Reply;

bool IsHexUpper(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view TrimSpace(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    // A blank text has to leave here, as the length below needs a first and a last visible
    // character.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool TenHex(std::string_view s) {
    // Lower-case digits fail, so callers run Upper first.
    return s.size() == 10 && std::all_of(s.begin(), s.end(), [](char c) { return IsHexUpper(c); });
}

// A wait of real seconds that a cancelled operation cuts short.
StepUntil Pause(const std::shared_ptr<RoomOperation>& operation, double seconds) {
    const double deadline = Clock::RealtimeSinceStartup() + seconds;
    return StepUntil{[operation, deadline] {
        // The small tolerance lets a frame that lands on the deadline end the wait even if
        // rounding puts it a hair before. The shared pointer keeps the operation alive while the
        // wait runs.
        return operation->Cancelled() || Clock::RealtimeSinceStartup() >= deadline - 1e-9;
    }};
}

std::string Text(const Json& j) { return j.dump(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Codes, invitations and records

std::optional<std::string> FirebaseRooms::ParseInvite(std::string_view url) {
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:[^\\s]+$");
    const std::string text(url);
    // The length is tested first, so the expression does not run on a huge text; std::regex can
    // recurse deeply on long input.
    if (text.size() > 2048 || !std::regex_match(text, scheme)) return std::nullopt;
    // Only the query counts: a "?room=" after the '#' is the fragment's, not the link's.
    const std::string beforeFragment = text.substr(0, text.find('#'));
    const size_t question = beforeFragment.find('?');
    if (question != std::string::npos) {
        const std::string query = beforeFragment.substr(question);
        // The leading "?" or "&" keeps "classroom=" from matching, and the "&" or end after the
        // digits refuses an eleventh one. "?x=1&room=00ab12cd34" gives "00AB12CD34".
        static const std::regex room("(?:[?&])room=([0-9a-fA-F]{10})(?:&|$)");
        std::smatch match;
        if (std::regex_search(query, match, room)) return Upper(match[1].str());
    }
    // The desktop's own link: keelwright://join/CODE
    static constexpr std::string_view join = "keelwright://join/";
    // Both sides are put in upper case, so the scheme and "join" match in any case. One closing
    // slash is dropped, and the rest must be exactly ten hex digits.
    if (text.size() >= join.size() && Upper(text.substr(0, join.size())) == Upper(join)) {
        std::string_view code = std::string_view(text).substr(join.size());
        if (!code.empty() && code.back() == '/') code.remove_suffix(1);
        const std::string upper = Upper(code);
        if (TenHex(upper)) return upper;
    }
    return std::nullopt;
}

std::optional<std::string> FirebaseRooms::NormalizeCode(std::string_view input) {
    const std::string_view trimmed = TrimSpace(input);
    // Text with "://" is treated as a link and nothing else, so a bad link is refused here and not
    // tried as a code.
    if (trimmed.find("://") != std::string_view::npos) return ParseInvite(trimmed);
    std::string code = Upper(trimmed);
    if (!TenHex(code)) return std::nullopt;
    return code;
}

void FirebaseRooms::SetLaunchArguments(const std::vector<std::string>& args) {
    Rooms().launchLink.clear();
    // Starts at 1 because the first argument is by convention the program's name. The first
    // argument with "://" is kept, invitation or not; Invitation checks it when asked.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].find("://") != std::string::npos) {
            Rooms().launchLink = args[i];
            return;
        }
}

std::optional<std::string> FirebaseRooms::Invitation() {
    if (Rooms().launchLink.empty()) return std::nullopt;
    return ParseInvite(Rooms().launchLink);
}

std::string FirebaseRooms::Clean(std::string_view name) { return CaptainName::Clean(name); }

std::string FirebaseRooms::Proof(std::string_view code, std::string_view password) {
    // Host and guest each compute this, the host for the lock and the guest for the claim, so the
    // prefix, the order and the colon must stay the same on both sides. With the code in the
    // input, one password gives different proofs in different rooms.
    std::string input(ProofPrefix);
    input += code;
    input += ':';
    input += password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr)) return {};
    // SHA-256 gives 32 bytes, which become 44 base64 characters, and EVP_EncodeBlock adds a
    // closing zero, so 64 is enough.
    unsigned char encoded[64] = {};
    const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
}

std::optional<RoomListing> FirebaseRooms::Rival(const std::optional<std::vector<RoomListing>>& list,
                                                std::string_view uid, int32_t mode) {
    if (!list) return std::nullopt;
    const int64_t now = FirebaseConnection::Now();
    const RoomListing* best = nullptr;
    for (const RoomListing& l : *list) {
        // Wait gives quick rooms version 1 and other ordinary rooms 2, so the version test keeps
        // the latter out. Own, locked, expired and other-mode rooms are passed over as well.
        if (l.uid == uid || l.locked || l.version > 1 || l.mode != mode || l.expires <= now) continue;
        const auto code = NormalizeCode(l.code);
        // A listed code must already be in normal form, because it goes into database paths and is
        // compared as text.
        if (!code || *code != l.code) continue;
        // The smallest code wins whatever the order of the list, so seekers who see the same list
        // choose the same room.
        if (!best || l.code < best->code) best = &l;
    }
    if (!best) return std::nullopt;
    return *best;
}

MatchTicket FirebaseRooms::Ticket(const OnlineRoom& room, bool host) {
    MatchTicket t;
    t.kind = OpponentKind::Human;
    t.mode = room.mode == 1 ? GameMode::Extreme : GameMode::Classic;
    t.type = MatchType::Casual;
    t.localSlot = host ? PlayerSlot::One : PlayerSlot::Two;
    t.sessionId = room.code;
    t.cloudRoom = std::make_shared<OnlineRoom>(room);
    t.roomVersion = room.version;
    // The opponent is the other seat. A host's ticket for a room without a guest gets an empty
    // captain instead of failing.
    const RoomCaptain other = host ? room.guest.value_or(RoomCaptain{}) : room.host;
    t.opponentName = Clean(other.name);
    t.opponentSkinId = other.skin;
    // Both players derive the same seed from the shared code. Seven hex digits are 28 bits, which
    // always fit a positive int32: "00AB12CD34" gives 0x00AB12C, or 700716.
    t.seed = static_cast<int32_t>(std::strtol(room.code.substr(0, 7).c_str(), nullptr, 16));
    return t;
}

std::string FirebaseRooms::NewCode() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // The generator is never expected to fail; the clock still gives a usable code.
        const uint64_t t = static_cast<uint64_t>(Clock::UnixMillis()) * 2654435761u;
        for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(t >> ((i % 8) * 8));
    }
    static const char* hex = "0123456789ABCDEF";
    std::string code;
    // Five bytes give the ten digits TenHex asks for; a byte 0xA7 adds "A7".
    for (int i = 0; i < 5; ++i) {
        code += hex[bytes[i] >> 4];
        code += hex[bytes[i] & 15];
    }
    return code;
}

// ---------------------------------------------------------------------------------------------
// The game's client

void FirebaseRooms::Initialize(ICloudHttp& http) {
    const ResourceFolder::Text resource = ResourceFolder::ReadText(FirebaseConnection::SettingsResource, ".json");
    std::optional<std::string> text;
    // A resource that is neither found nor failed leaves the text unset, and then a warning is
    // logged only if the database emulator variable is set.
    if (resource.status == ResourceFolder::Status::Found) text = resource.text;
    else if (resource.status == ResourceFolder::Status::Failed)
        Log::Warning("[Cloud] online settings unreadable: " + resource.error);
    std::unique_ptr<FirebaseConnection> connection;
    if (auto settings = FirebaseConnection::ReadSettings(text)) {
        CloudEndpoints endpoints =
            CloudEndpoints::For(settings->databaseURL, std::getenv("FIREBASE_DATABASE_EMULATOR_HOST"),
                                std::getenv("FIREBASE_AUTH_EMULATOR_HOST"));
        connection =
            std::make_unique<FirebaseConnection>(*settings, std::move(endpoints), http, CloudPreferences::Store());
    } else if (text) {
        Log::Warning("[Cloud] online settings need an apiKey and an https databaseURL; online rooms are off");
    } else if (const char* emulator = std::getenv("FIREBASE_DATABASE_EMULATOR_HOST"); emulator && *emulator) {
        Log::Warning("[Cloud] the emulator needs the online settings resource KeelWright/Online too "
                     "(cloud/online.example.json); online rooms are off");
    }
    // A client is installed even without a connection, which is why RoomClient tests the pointer
    // before use. Setting it again destroys the former client and stops its routines.
    Rooms().client = std::make_unique<RoomClient>(std::move(connection));
}

void FirebaseRooms::Install(std::unique_ptr<RoomClient> client) { Rooms().client = std::move(client); }
RoomClient* FirebaseRooms::Client() { return Rooms().client.get(); }
FirebaseConnection* FirebaseRooms::Connection() { return Rooms().client ? Rooms().client->Connection() : nullptr; }
bool FirebaseRooms::Configured() { return Rooms().client && Rooms().client->Configured(); }

void FirebaseRooms::Public(RoomClient::ListResult result) {
    // A null list means that the rooms could not be read; an empty one means that there are none.
    if (Rooms().client) Rooms().client->Public(std::move(result));
    else if (result) result(std::nullopt);
}

std::shared_ptr<RoomOperation> FirebaseRooms::Host(int32_t mode, bool open, bool quick, RoomClient::Ready ready,
                                                   RoomClient::Play play, RoomClient::Message status,
                                                   std::string password, bool allCards) {
    if (Rooms().client)
        return Rooms().client->Host(mode, open, quick, std::move(ready), std::move(play), std::move(status),
                             std::move(password), allCards);
    if (status) status(Unavailable);
    // An operation is returned even when nothing was started, so callers can cancel it without a
    // null test.
    return std::make_shared<RoomOperation>();
}

std::shared_ptr<RoomOperation> FirebaseRooms::Join(std::string_view input, RoomClient::Play play,
                                                   RoomClient::Message error, std::string password) {
    if (Rooms().client) return Rooms().client->Join(input, std::move(play), std::move(error), std::move(password));
    // A malformed code is reported before the missing service, in the same order as
    // RoomClient::Join.
    if (error) error(NormalizeCode(input) ? Unavailable : InvalidCode);
    return std::make_shared<RoomOperation>();
}

RoomCaptain FirebaseRooms::Captain() {
    return Rooms().client ? Rooms().client->Captain()
                   : RoomCaptain{{}, Clean(SaveService::Data().playerName), SaveService::Data().equippedSkin};
}

// ---------------------------------------------------------------------------------------------
// RoomClient

RoomClient::RoomClient(std::unique_ptr<FirebaseConnection> connection, std::function<RoomProfile()> profile)
    : NewCode(&FirebaseRooms::NewCode), _connection(std::move(connection)), _profile(std::move(profile)) {
    if (!_profile)
        _profile = [] { return RoomProfile{SaveService::Data().playerName, SaveService::Data().equippedSkin}; };
}

RoomClient::~RoomClient() {
    // Routines hold pointers into this client: they end first.
    if (_connection) _connection->Routines().StopAll();
}

RoomCaptain RoomClient::Captain() const {
    const RoomProfile p = _profile();
    // The id is empty until sign-in has succeeded, so a captain meant for a record is taken after
    // that.
    return RoomCaptain{_connection ? _connection->User() : std::string(), FirebaseRooms::Clean(p.name), p.skin};
}

void RoomClient::Tick() {
    if (_connection) _connection->Routines().Tick();
}

void RoomClient::Shutdown() {
    // Set first, so Host and Join start nothing new. Cancelling does not stop the routines: a
    // waiting host sees the flag at a later Tick and then sends its deletions, so Tick must go on
    // for them to leave.
    _shuttingDown = true;
    for (auto& weak : _operations)
        if (auto op = weak.lock()) op->Cancel();
    _operations.clear();
}

std::shared_ptr<RoomOperation> RoomClient::Track(std::shared_ptr<RoomOperation> operation) {
    // Just weak pointers are kept, so the list keeps no operation alive; dropping the expired ones
    // here stops it from growing with each room.
    std::erase_if(_operations, [](const std::weak_ptr<RoomOperation>& w) { return w.expired(); });
    _operations.push_back(operation);
    return operation;
}

void RoomClient::Public(ListResult result) {
    if (!Configured()) {
        if (result) result(std::nullopt);
        return;
    }
    _connection->Routines().Start(List(std::move(result)));
}

StepRoutine RoomClient::List(ListResult result) {
    Reply reply;
    co_await _connection->Database("GET", "directory", std::nullopt, [&reply](const Reply& r) { reply = r; },
                                   "&orderBy=%22expires%22&startAt=" + std::to_string(FirebaseConnection::Now()) +
                                       "&limitToLast=" + std::to_string(FirebaseRooms::ListedRooms),
                                   FirebaseConnection::RoomListBodyBytes);
    if (!result) co_return;
    if (reply.Ok()) result(FirebaseConnection::Records<RoomListing>(reply.Body, FirebaseRooms::ListedRooms));
    else result(std::nullopt);
}

std::shared_ptr<RoomOperation> RoomClient::Host(int32_t mode, bool open, bool quick, Ready ready, Play play,
                                                Message status, std::string password, bool allCards) {
    auto operation = Track(std::make_shared<RoomOperation>());
    if (!Configured() || _shuttingDown) {
        if (status) status(FirebaseRooms::Unavailable);
        return operation;
    }
    // A quick room never gets all cards, whatever the caller asked for. The arguments are moved in
    // by value because the routine outlives this call.
    _connection->Routines().Start(Wait(operation, mode, open, quick, std::move(ready), std::move(play),
                                       std::move(status), std::move(password), allCards && !quick));
    return operation;
}

StepRoutine RoomClient::Wait(std::shared_ptr<RoomOperation> operation, int32_t mode, bool open, bool quick, Ready ready,
                             Play play, Message status, std::string password, bool allCards) {
    FirebaseConnection& cloud = *_connection;
    auto say = [&](const char* message) {
        if (!operation->Cancelled() && status) status(message);
    };

    // A routine may have been cancelled during any wait, so the flag is read again before the
    // result is used.
    co_await cloud.EnsureUser();
    if (operation->Cancelled()) co_return;
    if (cloud.User().empty()) {
        say(FirebaseRooms::NoConnection);
        co_return;
    }
    // A copy, since EnsureUser empties the connection's own string while it renews a token.
    const std::string uid = cloud.User();

    // A quick seeker first tries someone else's quick room.
    if (quick) {
        std::optional<std::vector<RoomListing>> list;
        co_await List([&list](std::optional<std::vector<RoomListing>> l) { list = std::move(l); });
        if (auto rival = FirebaseRooms::Rival(list, uid, mode); rival && !operation->Cancelled()) {
            std::optional<OnlineRoom> claimed;
            // An empty password is enough, as Rival passes over locked rooms. If the claim fails,
            // the routine goes on and opens a room of its own.
            co_await Claim(rival->code, "", operation, [&claimed](const OnlineRoom& r) { claimed = r; }, nullptr);
            if (claimed && !operation->Cancelled()) {
                if (play) play(FirebaseRooms::Ticket(*claimed, false));
                co_return;
            }
        }
    }

    // Create.
    if (operation->Cancelled()) co_return;
    RoomDraft draft;
    draft.code = NewCode();
    draft.host = Captain();
    // All cards forces mode 1, and its own version below makes a client that knows just lower
    // versions refuse the room in Claim.
    draft.mode = allCards ? 1 : mode;
    draft.open = open;
    draft.quick = quick;
    draft.locked = !password.empty();
    draft.version = allCards ? FirebaseRooms::AllCardsVersion : quick ? 1 : 2;
    const int64_t now = FirebaseConnection::Now();
    draft.expires = now + FirebaseRooms::RoomTime;
    // Guests are admitted until this time, while the record itself runs on to expires. The listing
    // takes this one as its end, so it drops out of List and Rival once nobody can join.
    draft.admitUntil = now + (quick ? FirebaseRooms::QuickTime : FirebaseRooms::LobbyTime);
    const std::string code = draft.code;
    const std::string roomPath = std::string(FirebaseRooms::Entry) + code;
    Reply reply;
    auto keep = [&reply](const Reply& r) { reply = r; };
    co_await cloud.Database("PUT", roomPath, Text(Json(draft)), keep);
    if (!reply.Ok()) {
        say(FirebaseRooms::CreateFailed);
        co_return;
    }

    // Lock.
    if (draft.locked) {
        // The proof is stored before the room is listed, so players do not find a locked room
        // whose lock is still missing.
        co_await cloud.Database("PUT", std::string(FirebaseRooms::Locks) + code,
                                Text(Json(FirebaseRooms::Proof(code, password))), keep);
        if (!reply.Ok() || operation->Cancelled()) {
            // Awaited, so the half-made room has been dealt with before the player is told.
            // Nothing has been listed yet, hence false.
            co_await ClearHosting(code, false);
            say(FirebaseRooms::ProtectFailed);
            co_return;
        }
    }

    // List.
    if (open && !operation->Cancelled()) {
        const RoomListing listing{code, draft.host.name, uid, draft.mode, draft.admitUntil,
                                  quick, draft.locked, draft.version};
        co_await cloud.Database("PUT", std::string(FirebaseRooms::Directory) + code, Text(Json(listing)), keep);
        if (!reply.Ok()) {
            co_await ClearHosting(code, false);
            say(FirebaseRooms::ListFailed);
            co_return;
        }
    }

    // Announce, then wait for a guest.
    if (!operation->Cancelled() && ready) ready(code);
    // In milliseconds: 17 seconds for a quick room and 9 minutes 57 seconds for a lobby, counted
    // from here and not from the room's creation. With pauses of 0.75 seconds a quick host looks
    // about 22 times at most.
    const int64_t deadline = FirebaseConnection::Now() + (quick ? 17'000 : 597'000);
    int failures = 0, polls = 0;
    for (;;) {
        if (operation->Cancelled() || FirebaseConnection::Now() >= deadline) break;
        co_await cloud.Database("GET", roomPath, std::nullopt, keep);
        if (operation->Cancelled()) break;
        if (!reply.Ok()) {
            // Three failures in a row give up. A good reply sets the count back, so two failures,
            // a success and two more failures go on.
            if (++failures >= 3) break;
        } else {
            failures = 0;
        }
        // A good reply that does not read as a room is no failure; the loop just looks again.
        std::optional<OnlineRoom> room = reply.Ok() ? FirebaseConnection::Read<OnlineRoom>(reply.Body) : std::nullopt;
        if (room && !room->SeatFree()) {
            // A guest arrived: the listing and the lock go; the room record stays for the battle.
            if (room->open)
                co_await cloud.Database("DELETE", std::string(FirebaseRooms::Directory) + code, std::nullopt, nullptr);
            if (room->locked)
                co_await cloud.Database("DELETE", std::string(FirebaseRooms::Locks) + code, std::nullopt, nullptr);
            // If the player cancelled while these deletions ran, the guest is not served and the
            // room is removed below.
            if (operation->Cancelled()) break;
            if (play) play(FirebaseRooms::Ticket(*room, true));
            co_return;
        }
        if (quick) {
            ++polls;
            // Every second poll also looks for a rival, to spare requests.
            if (polls % 2 == 0) {
                std::optional<std::vector<RoomListing>> list;
                co_await List([&list](std::optional<std::vector<RoomListing>> l) { list = std::move(l); });
                auto rival = FirebaseRooms::Rival(list, uid, mode);
                // Two quick hosts may see each other. Just the one with the larger code gives way:
                // between 3A… and 7F…, the host of 7F… withdraws and claims 3A…, while the other
                // stays. Without the comparison both could leave and miss each other.
                if (rival && !operation->Cancelled() && rival->code < code) {
                    // Withdrawing comes before claiming, so this player does not take a rival's
                    // seat while a guest may be sitting in the own room.
                    co_await cloud.Database("PUT", roomPath + "/withdrawn", "true", keep);
                    if (!reply.Ok()) continue;  // our seat was taken meanwhile: look again at once
                    // Runs as a routine of its own, so the claim need not wait for three
                    // deletions.
                    cloud.Routines().Start(ClearHosting(code, open));
                    std::optional<OnlineRoom> claimed;
                    co_await Claim(
                        rival->code, "", operation, [&claimed](const OnlineRoom& r) { claimed = r; }, nullptr);
                    if (operation->Cancelled()) co_return;
                    if (claimed) {
                        if (play) play(FirebaseRooms::Ticket(*claimed, false));
                    } else if (status) {
                        // The own room is already on its way out, so a failed claim ends the
                        // search instead of returning to the loop.
                        status(FirebaseRooms::NoRival);
                    }
                    co_return;
                }
            }
        }
        StepUntil pause = Pause(operation, 0.75);
        co_await pause;
    }

    // Give up.
    cloud.Routines().Start(ClearHosting(code, open));
    say(quick ? FirebaseRooms::NoRival : FirebaseRooms::RoomClosed);
}

StepRoutine RoomClient::ClearHosting(std::string code, bool listed) {
    FirebaseConnection& cloud = *_connection;
    // The listing goes first, so that players stop finding the room before its record disappears.
    // Failures are ignored, and no cancelled flag is read, because this has to run after a cancel
    // too.
    if (listed) co_await cloud.Database("DELETE", std::string(FirebaseRooms::Directory) + code, std::nullopt, nullptr);
    co_await cloud.Database("DELETE", std::string(FirebaseRooms::Locks) + code, std::nullopt, nullptr);
    co_await cloud.Database("DELETE", std::string(FirebaseRooms::Entry) + code, std::nullopt, nullptr);
}

std::shared_ptr<RoomOperation> RoomClient::Join(std::string_view input, Play play, Message error,
                                                std::string password) {
    auto operation = Track(std::make_shared<RoomOperation>());
    // Turned into an own string before the routine starts, since the view may not live that long.
    const auto code = FirebaseRooms::NormalizeCode(input);
    if (!code) {
        if (error) error(FirebaseRooms::InvalidCode);
    } else if (!Configured() || _shuttingDown) {
        if (error) error(FirebaseRooms::Unavailable);
    } else {
        _connection->Routines().Start(
            JoinRoutine(operation, *code, std::move(password), std::move(play), std::move(error)));
    }
    return operation;
}

StepRoutine RoomClient::JoinRoutine(std::shared_ptr<RoomOperation> operation, std::string code, std::string password,
                                    Play play, Message error) {
    co_await _connection->EnsureUser();
    if (operation->Cancelled()) co_return;
    if (_connection->User().empty()) {
        if (error) error(FirebaseRooms::NoConnection);
        co_return;
    }
    std::optional<OnlineRoom> claimed;
    // Stays false if Claim refuses the room before it looks at the lock, so a missing, full or
    // expired room gives the general message and a failed claim on a locked one points to the
    // password.
    bool locked = false;
    co_await Claim(code, password, operation, [&claimed](const OnlineRoom& r) { claimed = r; },
                   [&locked](bool l) { locked = l; });
    if (operation->Cancelled()) co_return;
    if (claimed) {
        if (play) play(FirebaseRooms::Ticket(*claimed, false));
    } else if (error) {
        error(locked ? FirebaseRooms::LockedRefused : FirebaseRooms::RoomRefused);
    }
}

StepRoutine RoomClient::Claim(std::string code, std::string password, std::shared_ptr<RoomOperation> operation,
                              std::function<void(const OnlineRoom&)> result, std::function<void(bool)> reportLock) {
    FirebaseConnection& cloud = *_connection;
    const std::string roomPath = std::string(FirebaseRooms::Entry) + code;
    Reply reply;
    auto keep = [&reply](const Reply& r) { reply = r; };
    // The result callback runs only when the seat was won. Refusals, failures and cancels all just
    // return, and callers see them by their room staying unset.
    co_await cloud.Database("GET", roomPath, std::nullopt, keep);
    if (operation->Cancelled()) co_return;
    std::optional<OnlineRoom> room = reply.Ok() ? FirebaseConnection::Read<OnlineRoom>(reply.Body) : std::nullopt;
    // Own rooms, records filed under another code, unknown modes and versions newer than this
    // client handles are refused before anything is written.
    if (!room || room->host.uid.empty() || room->host.uid == cloud.User() || !room->SeatFree() ||
        FirebaseConnection::Now() >= room->admitUntil || room->code != code || (room->mode != 0 && room->mode != 1) ||
        room->version > FirebaseRooms::AllCardsVersion)
        co_return;
    // Reported before the password test, so that a missing password is also shown as a locked
    // room.
    if (reportLock) reportLock(room->locked);
    if (room->locked && password.empty()) co_return;

    const RoomCaptain captain = Captain();
    Json claim;
    // A room of version 1 takes the bare captain as its guest; from version 2 on the claim also
    // carries the proof and the version. The proof is empty for an open room.
    if (room->version < 2) {
        claim = Json(captain);
    } else {
        claim = Json(RoomClaim{captain.uid, captain.name, captain.skin,
                               room->locked ? FirebaseRooms::Proof(code, password) : std::string(), room->version});
    }
    co_await cloud.Database("PUT", roomPath + "/guest", Text(claim), keep);
    // The room was read a moment ago and may have changed, so the answer to this write decides,
    // not the earlier SeatFree.
    if (!reply.Ok()) co_return;
    // The copy read before the write has no guest in it, so it is filled in for the ticket.
    room->guest = captain;
    if (operation->Cancelled()) {
        // Started separately because this routine ends here. Without it the host would find a
        // guest who never plays.
        cloud.Routines().Start(
            cloud.Database("DELETE", roomPath + "/guest", std::nullopt, nullptr));  // the seat goes back
        co_return;
    }
    if (result) result(*room);
}

}  // namespace keelwright
