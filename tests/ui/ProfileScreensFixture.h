#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Resources.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "engine/TestSupport.h"
#include "support/TestServices.h"
#include "match/MatchContext.h"
#include "ui/GameServices.h"
#include "ui/app/GameScenes.h"
#include "profile/SaveData.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"
#include "ui/ScreenUI.h"

namespace keelwright::test {

// A headless portrait screen over a fresh profile folder: the screens under test are built on it,
// tapped, and the profile is read back from its file.
class ProfileScreensTest : public EngineTest {
protected:
    ProfileScreensTest() {
        width = 960;
        height = 1440;
    }
    void SetUp() override {
        EngineTest::SetUp();
        // No packed resources but a Hebrew table without entries: texts stay as the code writes
        // them, whatever the language.
        std::filesystem::create_directories(_dir / "resources/KeelWright/Locales");
        std::ofstream(_dir / "resources/KeelWright/Locales/Hebrew.txt") << "# no entries\n";
        Resources::SetRoot(_dir / "resources");
        SaveService::Load();
        RegisterGameScenes();
    }

    template <class S>
    S& Show(const std::string& scene) {
        auto node = Engine::CreateObject(scene);
        auto& screen = node->AddComponent<S>();
        Frames(2);
        return screen;
    }

    // The profile as stored in its file.
    SaveData Stored() const {
        std::ifstream in(_dir / "data" / "keelwright_save.json");
        std::stringstream text;
        text << in.rdbuf();
        SaveData d;
        std::string error;
        EXPECT_TRUE(SaveData::TryParse(text.str(), d, error)) << error;
        return d;
    }
    std::string StoredText() const {
        std::ifstream in(_dir / "data" / "keelwright_save.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every active node named `name` under `root`, in tree order.
    static std::vector<Node*> All(const Node* root, const std::string& name) {
        std::vector<Node*> found;
        root->ForEachDescendant([&](Node& n) {
            if (n.Name() == name && n.ActiveInHierarchy() && !n.Destroyed()) found.push_back(&n);
        });
        return found;
    }
    static Node* One(const Node* root, const std::string& name) {
        auto found = All(root, name);
        EXPECT_FALSE(found.empty()) << "no node " << name;
        return found.empty() ? nullptr : found.front();
    }
    // The button face `label` inside the node named `within` (or anywhere under root).
    static Button* ButtonIn(const Node* root, const std::string& within, const std::string& label) {
        for (Node* holder : within.empty() ? std::vector<Node*>{const_cast<Node*>(root)} : All(root, within))
            for (Node* face : All(holder, label))
                if (auto* b = face->GetComponent<Button>()) return b;
        ADD_FAILURE() << "no button " << label << " in " << within;
        return nullptr;
    }
    // Scrolls the list that holds `node` so that the node's row is at the top of its viewport.
    static void Reveal(const Node* node) {
        for (const Node* item = node; item && item->Parent(); item = item->Parent()) {
            Node* content = item->Parent();
            auto* view = content->Parent() && content->Parent()->Parent()
                             ? content->Parent()->Parent()->GetComponent<ScrollView>()
                             : nullptr;
            if (!view || view->content != content) continue;
            const float room = std::max(0.0f, content->sizeDelta.y - view->viewport->Size().y);
            content->anchoredPosition.y = std::clamp(-item->anchoredPosition.y, 0.0f, room);
            return;
        }
    }
    void Tap(const Node* node, int frames = 1) {
        ASSERT_NE(node, nullptr);
        Reveal(node);
        const Rect r = node->ScreenRect();
        Click({r.x + r.w / 2, r.y + r.h / 2});
        Frames(frames);
    }
    void Tap(const Button* b, int frames = 1) {
        ASSERT_NE(b, nullptr);
        Tap(&b->GetNode(), frames);
    }
    // Every text shown under `root`.
    static std::vector<std::string> Texts(const Node* root) {
        std::vector<std::string> out;
        root->ForEachDescendant([&](Node& n) {
            if (n.Destroyed() || !n.ActiveInHierarchy()) return;
            if (auto* t = n.GetComponent<Text>()) out.push_back(t->GetText());
        });
        return out;
    }
    static bool Shows(const Node* root, const std::string& text) {
        for (const auto& t : Texts(root))
            if (t == text) return true;
        return false;
    }
    // Moves the manual clock (real time and UTC) without running frames.
    void Wait(double seconds) { clock.clock.Advance(seconds); }

    // The test's own services (EngineTest's) over a data folder of its own.
    test::TestDataFolder _folder{"kw_screens"};
    std::filesystem::path _dir = _folder.Root();
    GameServices& services = KeelWrightApp::Game();
};

}  // namespace keelwright::test
