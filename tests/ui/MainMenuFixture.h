#pragma once

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "ai/BotProfile.h"
#include "engine/InputField.h"
#include "engine/TestSupport.h"
#include "match/GameSession.h"
#include "network/FirebaseRooms.h"
#include "core/PreferenceStore.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"
#include "ui/app/GameScenes.h"
#include "engine/Resources.h"
#include "ui/Locale.h"
#include "ui/screens/MainMenuScreen.h"
#include "ui/screens/MenuServices.h"
#include "support/TestServices.h"

// The main menu under test: a headless portrait screen over its own services and data folder, with a
// rooms service and a search whose answers the test writes.
namespace keelwright::test {

// Rooms whose answers the test controls.
class FakeRooms final : public IRoomsLobby {
public:
    std::optional<std::vector<RoomListing>> listings;
    std::optional<std::string> invitation;
    std::string user = "me";
    int publicCalls = 0, joins = 0, hosts = 0;
    std::string hostPassword;
    bool hostAllCards = false;
    TextCallback ready, status, error;
    TicketCallback play;
    std::shared_ptr<RoomOperation> last;
    // Set: the list answers only when the test calls `Answer`, as the cloud does frames later.
    bool deferred = false;
    std::function<void(std::optional<std::vector<RoomListing>>)> pending;

    void Answer() {
        if (auto result = std::exchange(pending, nullptr)) result(listings);
    }
    bool Configured() const override { return true; }
    std::optional<std::string> Invitation() const override { return invitation; }
    std::optional<std::string> NormalizeCode(const std::string& input) const override {
        return FirebaseRooms::NormalizeCode(input);
    }
    std::string User() const override { return user; }
    void Public(std::function<void(std::optional<std::vector<RoomListing>>)> result) override {
        ++publicCalls;
        if (deferred) pending = std::move(result);
        else result(listings);
    }
    std::shared_ptr<RoomOperation> Host(int32_t, TextCallback r, TicketCallback p, TextCallback s,
                                        const std::string& password, bool allCards) override {
        ++hosts;
        hostPassword = password;
        hostAllCards = allCards;
        ready = std::move(r);
        play = std::move(p);
        status = std::move(s);
        return last = std::make_shared<RoomOperation>();
    }
    std::shared_ptr<RoomOperation> Join(const std::string&, TicketCallback p, TextCallback e,
                                        const std::string&) override {
        ++joins;
        play = std::move(p);
        error = std::move(e);
        return last = std::make_shared<RoomOperation>();
    }
    void Share(const std::string&) override {}
};

inline RoomListing Listing(std::string code, std::string name, int32_t version = 2, bool locked = false) {
    RoomListing l;
    l.code = std::move(code);
    l.name = std::move(name);
    l.uid = "host-" + l.code;
    l.version = version;
    l.locked = locked;
    return l;
}

class MainMenuTest : public test::EngineTest {
protected:
    void SetUp() override {
        width = 540;
        height = 960;
        EngineTest::SetUp();
        RegisterGameScenes();
        KeelWrightApp::Initialize();  // installs the language's preference store first
        Locale::SetLanguage(false);
    }
    void TearDown() override {
        GameSession::Clear();  // the match goes before the engine
        EngineTest::TearDown();
    }
    // Opens the menu scene; `welcomeSeen` skips the first-start lessons dialog.
    MainMenuScreen& OpenMenu(bool welcomeSeen = true) {
        KeelWrightApp::Initialize();
        SaveService::Data().tutorialWelcomeSeen = welcomeSeen;
        Engine::Open("MainMenu");
        Frames(2);
        Node* root = Engine::FindObject("MainMenu");
        EXPECT_NE(root, nullptr);
        return *root->GetComponent<MainMenuScreen>();
    }
    void Tap(Node* root, std::string_view name) {
        ASSERT_NE(root, nullptr);
        Node* n = root->Find(name);
        ASSERT_NE(n, nullptr) << name;
        const Rect r = n->ScreenRect();
        Click({r.x + r.w / 2, r.y + r.h / 2});
        Frames();
    }
    static std::string TextOf(Node* root, std::string_view name) {
        Node* n = root ? root->Find(name) : nullptr;
        Text* t = n ? n->GetComponent<Text>() : nullptr;
        return t ? t->GetText() : std::string("<none>");
    }
    // The design x of a button (its depth plate carries the requested rectangle).
    static float ButtonX(Node* root, std::string_view name) {
        Node* face = root->Find(name);
        return face ? face->Parent()->anchoredPosition.x : -1;
    }
    // Lets `seconds` of real time pass in one frame.
    void Pass(double seconds) {
        clock.clock.delta = static_cast<float>(seconds);
        clock.clock.Advance(seconds);
        Engine::Frame();
        Frames();
    }
    std::vector<std::string> Texts(Node* root) {
        std::vector<std::string> out;
        root->ForEachDescendant([&](Node& n) {
            if (auto* t = n.GetComponent<Text>(); t && n.ActiveInHierarchy()) out.push_back(t->GetText());
        });
        return out;
    }
    bool HasText(Node* root, const std::string& text) {
        for (const auto& t : Texts(root))
            if (t == text) return true;
        return false;
    }

    // The test's own services (EngineTest's) over a data folder of its own.
    test::TestDataFolder folder{"kw-menu"};
};

// A search whose status texts the test hands in.
class ScriptedSearch final : public IMatchSearch {
public:
    void Find(GameMode, MatchType, TicketCallback, TextCallback status) override { _status = std::move(status); }
    void Cancel() override { _status = nullptr; }
    void Tick(float) override {}
    bool IsSearching() const override { return _status != nullptr; }
    void Say(const std::string& text) {
        if (_status) _status(text);
    }

private:
    TextCallback _status;
};

class MenuConveniencesTest : public MainMenuTest {
protected:
    static Color FaceColor(Node* root, std::string_view name) {
        Node* face = root->Find(name);
        auto* img = face ? face->GetComponent<Image>() : nullptr;
        return img ? img->color : Color{};
    }
    // A counting search whose statuses the test sends.
    class CountingSearch final : public IMatchSearch {
    public:
        int finds = 0;
        MatchType last = MatchType::Casual;
        void Find(GameMode, MatchType type, TicketCallback, TextCallback status) override {
            ++finds;
            last = type;
            _status = std::move(status);
        }
        void Cancel() override { _status = nullptr; }
        void Tick(float) override {}
        bool IsSearching() const override { return _status != nullptr; }
        void Say(const std::string& text) {
            if (_status) _status(text);
        }

    private:
        TextCallback _status;
    };
};

}  // namespace keelwright::test
