/*
 * Checks the rules for online rooms: codes, invitation links, names, tickets, password proofs and
 * the choice of a rival, mostly through static functions that need no network. A code is ten
 * upper-case hex digits, and a link built by ShareRoomInvite must come back through NormalizeCode
 * as the same code. Two tests go through RoomClient, one with a scripted server and one with no
 * connection at all. Launch arguments, invitation page and clipboard are static state that
 * outlives a test, so each test sets what it relies on.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "ScriptedHttp.h"
#include "core/Clock.h"
#include "network/FirebaseRooms.h"
#include "network/ShareRoomInvite.h"

namespace keelwright::test {
namespace {

// Bare codes are trimmed and upper-cased, and must have exactly ten hex digits: nine, eleven or a
// G fail. In a link the parameter must be named exactly room, in lower case, and stand in the
// query, so ROOM, myroom and /room= are refused. The join link also accepts a closing slash.
TEST(FirebaseRoomsCodes, NormalizeCodeTakesCodesAndInvitationLinks) {
    struct Case {
        const char* input;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"  3fa9c01b2e \t", "3FA9C01B2E"},
        {"3FA9C01B2", std::nullopt},
        {"3FA9C01B2E5", std::nullopt},
        {"3FA9C01G2E", std::nullopt},
        {"", std::nullopt},
        {"https://invite.example/?room=3fa9c01b2e&x=1", "3FA9C01B2E"},
        {"https://invite.example/?x=1&room=3fa9c01b2e", "3FA9C01B2E"},
        {"https://invite.example/?room=3fa9c01b2e5", std::nullopt},
        {"https://invite.example/?ROOM=3fa9c01b2e", std::nullopt},
        {"https://invite.example/?myroom=3fa9c01b2e", std::nullopt},
        {"https://invite.example/room=3fa9c01b2e", std::nullopt},
        {"keelwright://join/3fa9c01b2e", "3FA9C01B2E"},
        {"keelwright://join/3FA9C01B2E/", "3FA9C01B2E"},
        {"keelwright://join/3FA9C01B2", std::nullopt},
        {"://?room=3fa9c01b2e", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FirebaseRooms::NormalizeCode(c.input), c.code) << c.input;
    EXPECT_FALSE(FirebaseRooms::ParseInvite("not a link ?room=3fa9c01b2e"));
}

// Everything after # is the fragment, even if it contains ? or &. With
// ?room=3fa9c01b2e#?room=0000000000 the first code is taken and the zeros are ignored.
TEST(FirebaseRoomsCodes, OnlyTheQueryOfALinkCarriesTheRoom) {
    EXPECT_FALSE(FirebaseRooms::ParseInvite("https://x/#?room=3FA9C01B2E"));
    EXPECT_FALSE(FirebaseRooms::ParseInvite("https://x/#frag?room=3FA9C01B2E"));
    EXPECT_FALSE(FirebaseRooms::ParseInvite("https://x/?a=1#&room=3FA9C01B2E"));
    EXPECT_EQ(FirebaseRooms::ParseInvite("https://x/?room=3fa9c01b2e#?room=0000000000"), "3FA9C01B2E");
    EXPECT_EQ(FirebaseRooms::ParseInvite("https://x/?a=1&room=3FA9C01B2E#top"), "3FA9C01B2E");
    EXPECT_FALSE(FirebaseRooms::NormalizeCode("https://x/#?room=3FA9C01B2E"));
}

TEST(FirebaseRoomsCodes, NewCodesAreTenUpperCaseHexDigits) {
    const std::string a = FirebaseRooms::NewCode(), b = FirebaseRooms::NewCode();
    // Normalizing changes nothing only if the code already has ten upper-case hex digits, so this
    // one comparison checks both length and alphabet.
    EXPECT_EQ(FirebaseRooms::NormalizeCode(a), a);
    EXPECT_NE(a, b);
}

// The link is found behind other switches and their values. Each call replaces the earlier
// arguments, so the last one, without a link, leaves no invitation.
TEST(FirebaseRoomsCodes, InvitationComesFromTheLaunchLink) {
    FirebaseRooms::SetLaunchArguments(
        {"keelwright", "-keelwright-profile", "p2", "https://invite.example/?room=3fa9c01b2e"});
    EXPECT_EQ(FirebaseRooms::Invitation(), "3FA9C01B2E");
    FirebaseRooms::SetLaunchArguments({"keelwright", "keelwright://join/00000000AB"});
    EXPECT_EQ(FirebaseRooms::Invitation(), "00000000AB");
    FirebaseRooms::SetLaunchArguments({"keelwright", "--headless"});
    EXPECT_FALSE(FirebaseRooms::Invitation());
}

TEST(FirebaseRoomsCodes, SharedLinksComeBackAsTheirCode) {
    ShareRoomInvite::SetPage("https://invite.example/");
    EXPECT_EQ(ShareRoomInvite::Link("3fa9c01b2e"), "https://invite.example/?room=3FA9C01B2E");
    EXPECT_EQ(FirebaseRooms::NormalizeCode(ShareRoomInvite::Link("3FA9C01B2E")), "3FA9C01B2E");
    std::string copied;
    // Clipboard() returns a reference to the stored function. This one captures a local string, so
    // it has to be cleared before the test ends.
    ShareRoomInvite::Clipboard() = [&](const std::string& text) {
        copied = text;
        return true;
    };
    EXPECT_TRUE(ShareRoomInvite::Send("3FA9C01B2E"));
    EXPECT_EQ(copied, "https://invite.example/?room=3FA9C01B2E");

    ShareRoomInvite::LoadPage(std::string(R"({"apiKey":"k","invitePage":"http://invite.example/"})"));
    EXPECT_FALSE(ShareRoomInvite::Page());  // only an https page
    EXPECT_EQ(ShareRoomInvite::Link("3FA9C01B2E"), "keelwright://join/3FA9C01B2E");
    EXPECT_EQ(FirebaseRooms::NormalizeCode(ShareRoomInvite::Link("3FA9C01B2E")), "3FA9C01B2E");
    ShareRoomInvite::LoadPage(std::string(R"({"invitePage":"https://kw.example/"})"));
    EXPECT_EQ(ShareRoomInvite::Page(), "https://kw.example/");
    ShareRoomInvite::SetPage(std::nullopt);
    ShareRoomInvite::Clipboard() = nullptr;
    // With no clipboard function set, Send reports failure to its caller.
    EXPECT_FALSE(ShareRoomInvite::Send("3FA9C01B2E"));
}

TEST(FirebaseRoomsNames, CleanKeepsTwentyPrintableCharacters) {
    EXPECT_EQ(FirebaseRooms::Clean(""), "Captain");
    EXPECT_EQ(FirebaseRooms::Clean(" \t\n "), "Captain");
    // Cut after the twentieth letter, t.
    EXPECT_EQ(FirebaseRooms::Clean("abcdefghijklmnopqrstuvwxyz0123"), "abcdefghijklmnopqrst");
    // Control characters inside the name are removed as well, not just the blanks around it. If
    // nothing is left, the name falls back to Captain.
    EXPECT_EQ(FirebaseRooms::Clean("  Ad\x01mi\x7Fral\n "), "Admiral");
    EXPECT_EQ(FirebaseRooms::Clean("\x02\x03"), "Captain");
    // Four letters in eight bytes: bytes above 0x7F must not be treated as control characters.
    EXPECT_EQ(FirebaseRooms::Clean("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
              "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");  // Hebrew stays whole
    EXPECT_EQ(FirebaseRooms::Clean(std::string(25, 'x') + "\xD7\xA9"), std::string(20, 'x'));
}

// The seed is the first seven hex digits of the code, so both players get the same one without
// exchanging it: 0000000FFF gives 0 and FFFFFFF123 gives 0xFFFFFFF = 268435455. Seven digits are
// 28 bits, which fit a positive 32-bit integer.
TEST(FirebaseRoomsTickets, BothSidesDeriveTheSameTicket) {
    OnlineRoom room;
    room.code = "0000000FFF";
    room.mode = 1;
    room.version = 3;
    // The control character checks that the name is cleaned again when the ticket is made: the
    // guest sees Hana.
    room.host = {"uid-h", "Hana\x01", "skin.h"};
    room.guest = RoomCaptain{"uid-g", "Gil", "skin.g"};
    const MatchTicket host = FirebaseRooms::Ticket(room, true), guest = FirebaseRooms::Ticket(room, false);
    EXPECT_EQ(host.seed, 0);
    EXPECT_EQ(guest.seed, 0);
    EXPECT_EQ(host.localSlot, PlayerSlot::One);
    EXPECT_EQ(guest.localSlot, PlayerSlot::Two);
    EXPECT_EQ(host.kind, OpponentKind::Human);
    EXPECT_EQ(host.type, MatchType::Casual);
    EXPECT_EQ(host.mode, GameMode::Extreme);
    EXPECT_EQ(host.sessionId, "0000000FFF");
    EXPECT_EQ(host.opponentName, "Gil");
    EXPECT_EQ(host.opponentSkinId, "skin.g");
    EXPECT_EQ(guest.opponentName, "Hana");
    EXPECT_EQ(guest.roomVersion, 3);
    ASSERT_TRUE(guest.cloudRoom);
    room.code = "FFFFFFF123";
    EXPECT_EQ(FirebaseRooms::Ticket(room, true).seed, 268435455);
}

// The proof must be repeatable, or a right password could not be recognised. Changing the last
// digit of the code or the case of one letter gives another proof, so a proof made for one room
// does not fit another.
TEST(FirebaseRoomsProof, FortyFourCharactersThatDependOnCodeAndPassword) {
    const std::string proof = FirebaseRooms::Proof("3FA9C01B2E", "reef");
    EXPECT_EQ(proof.size(), 44u);
    EXPECT_EQ(proof, FirebaseRooms::Proof("3FA9C01B2E", "reef"));
    EXPECT_NE(proof, FirebaseRooms::Proof("3FA9C01B2F", "reef"));
    EXPECT_NE(proof, FirebaseRooms::Proof("3FA9C01B2E", "reeF"));
    EXPECT_EQ(FirebaseRooms::ProofPrefix.size(), 16u);
    EXPECT_EQ(FirebaseRooms::ProofPrefix.back(), ':');
}

TEST(FirebaseRoomsRival, TheSmallestOpenQuickRoomOfAnotherPlayerInTheMode) {
    // The clock stands still, so now has the same value here and inside Rival; the expiry case
    // below depends on that.
    ScopedManualClock time;
    const int64_t now = FirebaseConnection::Now();
    auto listing = [&](std::string code, std::string uid) {
        return RoomListing{std::move(code), "n", std::move(uid), 0, now + 10'000, true, false, 1};
    };
    // The larger code comes first on purpose, so taking the first entry would fail. Player a gets
    // 2A although 1A is smaller, because 1A is a's own room.
    std::vector<RoomListing> list{listing("2A00000000", "b"), listing("1A00000000", "a")};
    EXPECT_EQ(FirebaseRooms::Rival(list, "b", 0)->code, "1A00000000");
    EXPECT_EQ(FirebaseRooms::Rival(list, "a", 0)->code, "2A00000000");
    EXPECT_FALSE(FirebaseRooms::Rival(list, "a", 1));
    EXPECT_FALSE(FirebaseRooms::Rival(std::nullopt, "a", 0));

    // Each entry breaks one rule: locked, another version, expiring exactly now, another mode, and
    // a malformed code. A room whose expiry equals the current time already counts as gone.
    std::vector<RoomListing> refused{listing("00000000AA", "x"), listing("00000000AB", "x"), listing("00000000AC", "x"),
                                     listing("00000000AD", "x"), listing("bad", "x")};
    refused[0].locked = true;
    refused[1].version = 2;
    refused[2].expires = now;
    refused[3].mode = 1;
    EXPECT_FALSE(FirebaseRooms::Rival(refused, "a", 0));
}

TEST(FirebaseRoomsList, APublicListLongerThanAskedForIsCut) {
    ScopedManualClock time;
    ScriptedHttp http;
    Json directory = Json::object();
    for (int i = 0; i < 100; ++i) {
        // Ten hex digits and the closing zero byte.
        char code[11];
        std::snprintf(code, sizeof code, "%010X", i);
        directory[code] = Json(RoomListing{code, "Host", "uid", 0, 9'000'000'000'000, false, false, 1});
    }
    // The server ignores the requested limit and returns all 100 rooms, so the cut has to happen
    // on the client.
    http.script = [&](const CloudRequest&) { return ScriptedReply{200, directory.dump()}; };
    auto connection = std::make_unique<FirebaseConnection>(
        FirebaseConnection::Config{"k", "https://kw.firebaseio.com"},
        CloudEndpoints::For("https://kw.firebaseio.com", nullptr, nullptr), http, CloudPreferences{});
    // With a token already accepted no sign-up comes first, so the listing is the only request.
    connection->Accept("uid", "token", "");
    RoomClient rooms(std::move(connection), [] { return RoomProfile{"Me", "skin"}; });
    // The outer optional tells whether the callback ran, the inner one whether a list could be
    // had.
    std::optional<std::optional<std::vector<RoomListing>>> listed;
    rooms.Public([&](std::optional<std::vector<RoomListing>> l) { listed = l; });
    for (int i = 0; i < 5 && !listed; ++i) rooms.Connection()->Routines().Tick();
    ASSERT_TRUE(listed && *listed);
    EXPECT_EQ((*listed)->size(), FirebaseRooms::ListedRooms);
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_NE(http.requests[0].url.find("&limitToLast=35"), std::string::npos);
    EXPECT_EQ(http.requests[0].maxBodyBytes, FirebaseConnection::RoomListBodyBytes);
}

TEST(FirebaseRoomsUnconfigured, EveryOperationSaysRoomsAreUnavailable) {
    RoomClient rooms(nullptr, [] { return RoomProfile{"Me", "skin"}; });
    std::string status, error, invalid;
    std::optional<std::optional<std::vector<RoomListing>>> listed;
    // No routine is ticked here: without a connection the callbacks run before each call returns.
    rooms.Host(0, true, false, nullptr, nullptr, [&](const std::string& s) { status = s; });
    rooms.Join("3FA9C01B2E", nullptr, [&](const std::string& e) { error = e; });
    // The code is checked before the connection, so a malformed one gets its own message even when
    // rooms are unavailable.
    rooms.Join("nope", nullptr, [&](const std::string& e) { invalid = e; });
    rooms.Public([&](std::optional<std::vector<RoomListing>> l) { listed = l; });
    EXPECT_EQ(status, "Online rooms are unavailable.");
    EXPECT_EQ(error, "Online rooms are unavailable.");
    EXPECT_EQ(invalid, "Enter a valid room code.");
    ASSERT_TRUE(listed);
    // Unavailable is reported as no list, which a caller can tell from an empty list.
    EXPECT_FALSE(*listed);
    EXPECT_FALSE(rooms.Configured());
}

}  // namespace
}  // namespace keelwright::test
