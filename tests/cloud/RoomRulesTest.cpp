#include "CloudTestSupport.h"

namespace keelwright::cloud::test {
namespace {

// The rooms' rules file against the records and writes the game makes.
class CloudRoomRules : public ::testing::Test {
public:
    CloudRoomRules() : f(ReadFile(KW_RULES_FILE)) {
        host = f.SignUp();
        guest = f.SignUp();
        other = f.SignUp();
    }

    HttpResponse Db(const std::string& method, const std::string& path, const std::string& body,
                    const ServiceFixture::Account* who, const std::string& query = "") {
        std::string target = "/keelwright/v1/" + path + ".json?ns=keelwright-test";
        if (who) target += "&auth=" + who->idToken;
        return f.Call(method, target + query, body);
    }
    int Status(const std::string& method, const std::string& path, const std::string& body,
               const ServiceFixture::Account* who) {
        return Db(method, path, body, who).status;
    }

    Node Room(const std::string& code, const ServiceFixture::Account& owner, bool locked = false, int version = 2) {
        return {{"code", code},       {"mode", 1},
                {"version", version}, {"expires", f.clock + 7'200'000},
                {"admitUntil", f.clock + 600'000}, {"open", true},
                {"quick", version == 1},           {"locked", locked},
                {"host", {{"uid", owner.uid}, {"name", "Host"}, {"skin", "skin.oak"}}}};
    }
    Node Listing(const std::string& code, const ServiceFixture::Account& owner) {
        return {{"code", code}, {"name", "Host"}, {"uid", owner.uid}, {"mode", 1},
                {"expires", f.clock + 600'000}, {"quick", false}, {"locked", false}, {"version", 2}};
    }
    static Node Claim(const ServiceFixture::Account& who, const std::string& proof = "") {
        return {{"uid", who.uid}, {"name", "Guest"}, {"skin", "skin.reef"}, {"proof", proof}, {"version", 2}};
    }
    static Node Message(int seq) {
        return {{"type", "heartbeat"}, {"json", "{}"}, {"seq", seq}};
    }
    void Create(const std::string& code, bool locked = false) {
        ASSERT_EQ(Status("PUT", "rooms/" + code, Room(code, host, locked).dump(), &host), 200);
        if (locked) {
            ASSERT_EQ(Status("PUT", "roomLocks/" + code, Node(Proof).dump(), &host), 200);
        }
    }

    static constexpr const char* Proof = "q0dnY2l1mP3d0hC7uH0Q8m4rSxYw0W1nH9aZyKc1k3o=";  // 44 characters
    ServiceFixture f;
    ServiceFixture::Account host, guest, other;
};

TEST_F(CloudRoomRules, OnlyTheHostWritesItsRoomLockAndListing) {
    const std::string code = "3FA9C01B2E";
    EXPECT_EQ(Status("PUT", "rooms/" + code, Room(code, host).dump(), nullptr), 401);
    EXPECT_EQ(Status("PUT", "rooms/" + code, Room(code, host).dump(), &other), 401);  // in someone else's name
    Node withGuest = Room(code, host);
    withGuest["guest"] = Claim(guest);
    EXPECT_EQ(Status("PUT", "rooms/" + code, withGuest.dump(), &host), 401);
    Node badMode = Room(code, host);
    badMode["mode"] = 4;
    EXPECT_EQ(Status("PUT", "rooms/" + code, badMode.dump(), &host), 401);
    Node wrongCode = Room("0000000000", host);
    EXPECT_EQ(Status("PUT", "rooms/" + code, wrongCode.dump(), &host), 401);
    Node extra = Room(code, host);
    extra["admin"] = true;
    EXPECT_EQ(Status("PUT", "rooms/" + code, extra.dump(), &host), 401);

    Create(code, /*locked=*/true);
    EXPECT_EQ(Status("PUT", "rooms/" + code, Room(code, other).dump(), &other), 401);  // no taking over
    EXPECT_EQ(Status("PUT", "rooms/" + code, Room(code, host).dump(), &host), 401);    // created once
    EXPECT_EQ(Status("PUT", "rooms/" + code + "/host/uid", Node(other.uid).dump(), &other), 401);
    EXPECT_EQ(Status("DELETE", "rooms/" + code, "", &other), 401);
    EXPECT_EQ(Status("PUT", "roomLocks/" + code, Node(Proof).dump(), &other), 401);
    EXPECT_EQ(Status("PUT", "roomLocks/" + code, Node("short").dump(), &host), 401);
    EXPECT_EQ(Status("DELETE", "roomLocks/" + code, "", &other), 401);
    for (const auto* who : {&host, &guest, &other}) EXPECT_EQ(Status("GET", "roomLocks/" + code, "", who), 401);
    EXPECT_EQ(Status("GET", "roomLocks", "", &host), 401);

    EXPECT_EQ(Status("PUT", "directory/" + code, Listing(code, other).dump(), &other), 401);
    EXPECT_EQ(Status("PUT", "directory/" + code, Listing(code, host).dump(), &host), 200);
    EXPECT_EQ(Status("PUT", "directory/0000000000", Listing("0000000000", host).dump(), &host), 401);  // no room
    EXPECT_EQ(Status("DELETE", "directory/" + code, "", &other), 401);

    // Signed-in players read rooms and the directory; nobody else does.
    EXPECT_EQ(Status("GET", "rooms/" + code, "", &other), 200);
    EXPECT_EQ(Status("GET", "rooms/" + code, "", nullptr), 401);
    EXPECT_EQ(Status("GET", "rooms", "", &other), 401);
    auto list = Db("GET", "directory", "", &other,
                   "&orderBy=%22expires%22&startAt=" + std::to_string(f.clock) + "&limitToLast=35");
    EXPECT_EQ(list.status, 200);
    EXPECT_TRUE(Node::parse(list.body).contains(code));
    EXPECT_EQ(Status("GET", "directory", "", nullptr), 401);

    // The host clears everything, in the order the game does.
    EXPECT_EQ(Status("DELETE", "directory/" + code, "", &host), 200);
    EXPECT_EQ(Status("DELETE", "roomLocks/" + code, "", &host), 200);
    EXPECT_EQ(Status("DELETE", "rooms/" + code, "", &host), 200);
    EXPECT_EQ(f.Call("GET", "/.json?ns=keelwright-test").status, 401);
    EXPECT_TRUE(f.service.Data().Tree("keelwright-test").is_null());
}

TEST_F(CloudRoomRules, GuestSeatIsClaimedOnlyWhenFree) {
    struct ClaimCase {
        const char* name;
        bool locked;
        std::function<void(CloudRoomRules&, const std::string&)> before;
        std::function<Node(CloudRoomRules&)> claim;
        bool allowed;
        bool byHost = false;  // the room's own host sends the claim
    };
    auto none = [](CloudRoomRules&, const std::string&) {};
    auto normal = [](CloudRoomRules& t) { return Claim(t.guest); };
    const ClaimCase cases[] = {
        {"a free seat", false, none, normal, true},
        {"a plain captain in a quick room", false, none,
         [](CloudRoomRules& t) { return Node{{"uid", t.guest.uid}, {"name", "G"}, {"skin", "s"}}; }, true},
        {"a seat left with an empty uid", false,
         [](CloudRoomRules& t, const std::string& c) { t.f.service.Data().SetTree("keelwright-test", [&] {
             Node tree = t.f.service.Data().Tree("keelwright-test");
             tree["keelwright"]["v1"]["rooms"][c]["guest"] = {{"uid", ""}, {"name", ""}, {"skin", ""}};
             return tree;
         }()); },
         normal, true},
        {"a seat already taken", false,
         [](CloudRoomRules& t, const std::string& c) { ASSERT_EQ(t.Status("PUT", "rooms/" + c + "/guest", Claim(t.other).dump(), &t.other), 200); },
         normal, false},
        {"a withdrawn room", false,
         [](CloudRoomRules& t, const std::string& c) { ASSERT_EQ(t.Status("PUT", "rooms/" + c + "/withdrawn", "true", &t.host), 200); },
         normal, false},
        {"an expired room", false, [](CloudRoomRules& t, const std::string&) { t.f.clock += 7'200'001; },
         [](CloudRoomRules& t) { return Claim(t.guest); }, false},
        {"the host's own room", false, none, [](CloudRoomRules& t) { return Claim(t.host); }, false, true},
        {"in another player's name", false, none, [](CloudRoomRules& t) { return Claim(t.other); }, false},
        {"with an unknown field", false, none,
         [](CloudRoomRules& t) { Node c = Claim(t.guest); c["admin"] = true; return c; }, false},
        {"a locked room without proof", true, none, normal, false},
        {"a locked room with a wrong proof", true, none,
         [](CloudRoomRules& t) { return Claim(t.guest, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="); }, false},
        {"a locked room with the lock's proof", true, none, [](CloudRoomRules& t) { return Claim(t.guest, Proof); }, true},
        {"a locked room whose lock is gone", true,
         [](CloudRoomRules& t, const std::string& c) { ASSERT_EQ(t.Status("DELETE", "roomLocks/" + c, "", &t.host), 200); },
         [](CloudRoomRules& t) { return Claim(t.guest, Proof); }, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char code[16];
        std::snprintf(code, sizeof code, "AB%08d", index++ % 100'000'000);
        host = f.SignUp();  // fresh tokens: earlier cases may have moved the clock
        guest = f.SignUp();
        other = f.SignUp();
        Create(code, c.locked);
        c.before(*this, code);
        Node claim = c.claim(*this);
        auto reply = Db("PUT", std::string("rooms/") + code + "/guest", claim.dump(), c.byHost ? &host : &guest);
        EXPECT_EQ(reply.status, c.allowed ? 200 : 401) << reply.body;
        if (c.allowed) {
            EXPECT_EQ(Node::parse(Db("GET", std::string("rooms/") + code + "/guest/uid", "", &host).body), guest.uid);
        }
    }
    // A missing room has no seat to claim.
    EXPECT_EQ(Status("PUT", "rooms/FFFFFFFFFF/guest", Claim(guest).dump(), &guest), 401);
    EXPECT_EQ(Status("GET", "rooms/FFFFFFFFFF", "", &guest), 200);
}

// A locked room's seat needs the lock's proof, so it stays shut while the lock is missing: after
// the host wrote the room but before its lock, and after the host removed the lock on seeing a
// guest who then gave the seat back.
TEST_F(CloudRoomRules, LockedSeatStaysShutWhileTheLockIsMissing) {
    const std::string code = "4C00000000";
    const std::string seat = "rooms/" + code + "/guest";
    Node plain = {{"uid", guest.uid}, {"name", "Guest"}, {"skin", "skin.reef"}};
    Node noProof = Claim(guest);
    noProof.erase("proof");
    const Node attempts[] = {plain, noProof, Claim(guest), Claim(guest, "null"), Claim(guest, Proof)};
    auto allRefused = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& attempt : attempts) {
            SCOPED_TRACE(attempt.dump());
            EXPECT_EQ(Status("PUT", seat, attempt.dump(), &guest), 401);
        }
        EXPECT_FALSE(Node::parse(Db("GET", seat, "", &host).body).is_object());
    };

    // The room is written; its lock is not yet.
    ASSERT_EQ(Status("PUT", "rooms/" + code, Room(code, host, /*locked=*/true).dump(), &host), 200);
    allRefused("before the lock is written");
    // A lock must look like a proof.
    EXPECT_EQ(Status("PUT", "roomLocks/" + code, Node(std::string(44, '*')).dump(), &host), 401);
    ASSERT_EQ(Status("PUT", "roomLocks/" + code, Node(Proof).dump(), &host), 200);
    ASSERT_EQ(Status("PUT", "directory/" + code, Listing(code, host).dump(), &host), 200);
    EXPECT_EQ(Status("PUT", seat, Claim(guest).dump(), &guest), 401);
    EXPECT_EQ(Status("PUT", seat, Claim(guest, Proof).dump(), &guest), 200);

    // The host sees the guest and removes the listing and the lock; the guest gives the seat back.
    EXPECT_EQ(Status("DELETE", "directory/" + code, "", &host), 200);
    EXPECT_EQ(Status("DELETE", "roomLocks/" + code, "", &host), 200);
    EXPECT_EQ(Status("DELETE", seat, "", &guest), 200);
    allRefused("after the lock was removed");
    EXPECT_EQ(Status("PUT", seat, Node{{"uid", other.uid}, {"name", "O"}, {"skin", "s"}}.dump(), &other), 401);
    EXPECT_EQ(Status("DELETE", "rooms/" + code, "", &host), 200);
}

// Rooms and listings claim to live for two hours; a host cannot make one outlive that by much.
TEST_F(CloudRoomRules, ExpiryTimesAreBounded) {
    struct ExpiryCase {
        const char* field;
        int64_t ahead;
        int status;
    };
    const ExpiryCase cases[] = {
        {"expires", 7'200'000, 200},
        {"expires", 14'400'000, 200},       // a device clock two hours ahead
        {"expires", 14'400'001, 401},
        {"expires", 95'000'000'000'000, 401},  // the year 5000
        {"admitUntil", 600'000, 200},
        {"admitUntil", 95'000'000'000'000, 401},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " +" + std::to_string(c.ahead));
        char code[16];
        std::snprintf(code, sizeof code, "5D%08d", index++);
        Node room = Room(code, host);
        room[c.field] = f.clock + c.ahead;
        EXPECT_EQ(Status("PUT", std::string("rooms/") + code, room.dump(), &host), c.status);
        if (c.status == 200) {
            Node listing = Listing(code, host);
            listing["expires"] = f.clock + c.ahead;
            EXPECT_EQ(Status("PUT", std::string("directory/") + code, listing.dump(), &host), c.status);
        }
    }
    Create("5E00000000");
    Node listing = Listing("5E00000000", host);
    listing["expires"] = 95'000'000'000'000;
    EXPECT_EQ(Status("PUT", "directory/5E00000000", listing.dump(), &host), 401);
}

TEST_F(CloudRoomRules, WithdrawalAndGivingBackTheSeat) {
    const std::string code = "1A00000000";
    Create(code);
    const std::string seat = "rooms/" + code + "/guest";
    EXPECT_EQ(Status("PUT", "rooms/" + code + "/withdrawn", "true", &other), 401);
    EXPECT_EQ(Status("PUT", "rooms/" + code + "/withdrawn", "false", &host), 401);
    EXPECT_EQ(Status("PUT", seat, Claim(guest).dump(), &guest), 200);
    EXPECT_EQ(Status("PUT", "rooms/" + code + "/withdrawn", "true", &host), 401);  // a guest is present
    EXPECT_EQ(Status("DELETE", seat, "", &other), 401);
    EXPECT_EQ(Status("DELETE", seat, "", &guest), 200);  // the guest gives its seat back
    EXPECT_EQ(Status("PUT", "rooms/" + code + "/withdrawn", "true", &host), 200);
    EXPECT_EQ(Status("PUT", seat, Claim(other).dump(), &other), 401);
    EXPECT_EQ(Status("DELETE", "rooms/" + code, "", &host), 200);
}

TEST_F(CloudRoomRules, EachSideWritesOnlyItsOwnMailbox) {
    const std::string code = "2A00000000";
    Create(code);
    ASSERT_EQ(Status("PUT", "rooms/" + code + "/guest", Claim(guest).dump(), &guest), 200);
    const std::string mail = "mail/" + code;
    struct MailCase {
        const char* path;
        ServiceFixture::Account* who;
        Node body;
        int status;
    };
    const MailCase cases[] = {
        {"/host/00000001", &host, Message(1), 200},
        {"/host/00000002", &host, Message(2), 200},
        {"/guest/00000001", &guest, Message(1), 200},
        {"/host/00000003", &guest, Message(3), 401},
        {"/guest/00000002", &host, Message(2), 401},
        {"/guest/00000002", &other, Message(2), 401},
        {"/guest/00000002", nullptr, Message(2), 401},
        {"/guest/2", &guest, Message(2), 401},           // keys are eight digits or more
        {"/guest/00000002", &guest, Node{{"type", "x"}}, 401},  // not a message
        {"/guest/123456789", &guest, Message(123456789), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Status("PUT", mail + c.path, c.body.dump(), c.who), c.status);
    }
    const std::string poll = "&orderBy=%22%24key%22&startAt=%2200000002%22&limitToFirst=24";
    auto read = Db("GET", mail + "/host", "", &guest, poll);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(Node::parse(read.body).size(), 1u);
    EXPECT_EQ(Db("GET", mail + "/guest", "", &host, poll).status, 200);
    EXPECT_EQ(Db("GET", mail + "/guest", "", &other, poll).status, 401);
    EXPECT_EQ(Status("DELETE", mail, "", &guest), 401);
    // Grants below a location never grant the location: not even when only the guest's own
    // mailbox is there, nor for a write of both mailboxes at once.
    const std::string alone = "mail/2B00000000";
    Create("2B00000000");
    ASSERT_EQ(Status("PUT", "rooms/2B00000000/guest", Claim(guest).dump(), &guest), 200);
    ASSERT_EQ(Status("PUT", alone + "/guest/00000001", Message(1).dump(), &guest), 200);
    EXPECT_EQ(Status("DELETE", alone, "", &guest), 401);
    EXPECT_EQ(Status("PUT", alone, Node{{"guest", {{"00000002", Message(2)}}}}.dump(), &guest), 401);
    EXPECT_EQ(Status("PATCH", alone, Node{{"guest/00000002", Message(2)}}.dump(), &guest), 200);
    EXPECT_EQ(Status("PATCH", alone, Node{{"guest/00000003", Message(3)}, {"host/00000003", Message(3)}}.dump(), &guest), 401);
    EXPECT_EQ(Status("DELETE", alone + "/guest", "", &guest), 200);
    EXPECT_EQ(Status("DELETE", mail, "", &host), 200);  // retiring the room
    EXPECT_EQ(Status("DELETE", "rooms/" + code, "", &host), 200);
}

TEST_F(CloudRoomRules, ExpiredTokensReadAsSignedOutUntilRefreshed) {
    const std::string code = "3B00000000";
    Create(code);
    f.clock += 3'599'000;
    EXPECT_EQ(Status("GET", "rooms/" + code, "", &guest), 200);
    f.clock += 1'000;
    EXPECT_EQ(Status("GET", "rooms/" + code, "", &guest), 401);

    auto refresh = f.Call("POST", "/securetoken.googleapis.com/v1/token?key=k",
                          "grant_type=refresh_token&refresh_token=" + guest.refreshToken,
                          "application/x-www-form-urlencoded");
    ASSERT_EQ(refresh.status, 200);
    auto renewed = Node::parse(refresh.body);
    EXPECT_EQ(renewed["user_id"], guest.uid);
    EXPECT_EQ(renewed["refresh_token"], guest.refreshToken);
    EXPECT_EQ(renewed["expires_in"], "3600");
    ServiceFixture::Account again{guest.uid, renewed["id_token"].get<std::string>(), guest.refreshToken};
    EXPECT_NE(again.idToken, guest.idToken);
    EXPECT_EQ(Status("GET", "rooms/" + code, "", &again), 200);

    auto lookup = f.Call("POST", "/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k",
                         Node{{"idToken", again.idToken}}.dump());
    ASSERT_EQ(lookup.status, 200);
    EXPECT_EQ(Node::parse(lookup.body)["users"][0]["localId"], guest.uid);

    struct Refused {
        const char* target;
        std::string body;
        const char* message;
    };
    const Refused refused[] = {
        {"/securetoken.googleapis.com/v1/token?key=k", "grant_type=refresh_token&refresh_token=nope", "INVALID_REFRESH_TOKEN"},
        {"/securetoken.googleapis.com/v1/token?key=k", "refresh_token=" + guest.refreshToken, "MISSING_GRANT_TYPE"},
        {"/securetoken.googleapis.com/v1/token?key=k", "grant_type=refresh_token", "MISSING_REFRESH_TOKEN"},
        {"/identitytoolkit.googleapis.com/v1/accounts:lookup?key=k", R"({"idToken":")" + guest.idToken + "\"}", "INVALID_ID_TOKEN"},
        {"/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", "{oops", "INVALID_JSON"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        auto reply = f.Call("POST", r.target, r.body, "application/x-www-form-urlencoded");
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(Node::parse(reply.body)["error"]["message"], r.message);
        EXPECT_EQ(Node::parse(reply.body)["error"]["code"], 400);
    }
    EXPECT_EQ(f.Call("POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp", "{}").status, 400);  // no key
}

}  // namespace
}  // namespace keelwright::cloud::test
