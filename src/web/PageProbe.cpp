// What the page and its tests can read of the running game, called from JavaScript between
// frames: the frame count, the open scene, where a named node is on the canvas, the battle's
// turn and the next uncharted cell, and the stored profile's counts. Read only: every action
// comes from real touches and clicks on the canvas.
#include <emscripten.h>

#include <cstdio>
#include <utility>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/Engine.h"
#include "engine/Text.h"
#include "content/ContentDatabase.h"
#include "gameplay/MatchSnapshot.h"
#include "match/TrainingBattle.h"
#include "profile/SaveService.h"
#include "ui/screens/BattleScreen.h"

namespace {

using namespace keelwright;

// The first active node of this name, depth first through the roots (the topmost root first,
// so a dialog's button wins over a covered one of the same name).
Node* FindVisible(const std::string& name) {
    const std::vector<Node*> roots = Engine::Roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        Node* root = *it;
        if (!root->ActiveInHierarchy()) continue;
        if (root->Name() == name) return root;
        Node* found = nullptr;
        root->ForEachDescendant([&](Node& n) {
            if (!found && n.Name() == name && n.ActiveInHierarchy()) found = &n;
        });
        if (found) return found;
    }
    return nullptr;
}

const char* Keep(std::string text) {
    static std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

nlohmann::json Point(Vec2 p) { return nlohmann::json::array({p.x, p.y}); }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE unsigned kw_frame_count() { return static_cast<unsigned>(Engine::FrameCount()); }

EMSCRIPTEN_KEEPALIVE const char* kw_scene() { return Keep(Engine::CurrentScene()); }

// "x,y,w,h" in drawing-buffer pixels, or "" when no such node is showing.
EMSCRIPTEN_KEEPALIVE const char* kw_node_rect(const char* name) {
    Node* n = name ? FindVisible(name) : nullptr;
    if (!n) return Keep({});
    const Rect r = n->ScreenRect();
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.1f,%.1f,%.1f,%.1f", r.x, r.y, r.w, r.h);
    return Keep(buffer);
}

// The open battle as JSON ("" when none): whose turn, whether it has ended, and where the next
// uncharted cell of the enemy chart is: beside a hit first, then the cells of one colour of a
// chessboard (every ship covers one of them), then the rest, rows from the top.
EMSCRIPTEN_KEEPALIVE const char* kw_battle() {
    Node* root = Engine::FindObject("Battle");
    BattleScreen* screen = root ? root->GetComponent<BattleScreen>() : nullptr;
    if (!screen) return Keep({});
    nlohmann::json j;
    j["placing"] = screen->Placing();
    j["myTurn"] = screen->MyTurn();
    j["locked"] = screen->Locked();
    j["finished"] = screen->Finished();
    j["dialog"] = screen->Dialog() != nullptr;
    j["connectionLost"] = screen->ConnectionLost();
    j["notice"] = screen->Notice();
    if (screen->Placing()) return Keep(j.dump());
    const MatchSnapshot& state = screen->State();
    j["winner"] = state.winner;
    j["target"] = nullptr;
    // A lesson asks for its own cell, and at times for a card first.
    if (const auto* lesson = dynamic_cast<const TrainingBattle*>(screen->Runtime())) {
        const std::optional<CardId> card = lesson->RequiredCard();
        if (card && screen->ChosenCard() != card)
            if (const CardDef* def = ContentDatabase::Card(*card)) j["card"] = def->displayName;
        j["target"] = Point(screen->CellScreenCenter(false, lesson->Target()));
        return Keep(j.dump());
    }
    const int size = static_cast<int>(state.size);
    const auto unknown = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size && state.TargetAt({x, y}) == Mark::Unknown;
    };
    // Beside a hit of a ship still afloat first.
    for (int y = 0; y < size && j["target"].is_null(); ++y)
        for (int x = 0; x < size && j["target"].is_null(); ++x) {
            if (state.TargetAt({x, y}) != Mark::Hit) continue;
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                if (unknown(x + dx, y + dy)) {
                    j["target"] = Point(screen->CellScreenCenter(false, {x + dx, y + dy}));
                    break;
                }
        }
    for (int pass = 0; pass < 2 && j["target"].is_null(); ++pass)
        for (int y = 0; y < size && j["target"].is_null(); ++y)
            for (int x = 0; x < size; ++x)
                if ((x + y + pass) % 2 == 0 && state.TargetAt({x, y}) == Mark::Unknown) {
                    j["target"] = Point(screen->CellScreenCenter(false, {x, y}));
                    break;
                }
    return Keep(j.dump());
}

// Every text showing, topmost root first, as a JSON array.
EMSCRIPTEN_KEEPALIVE const char* kw_texts() {
    nlohmann::json texts = nlohmann::json::array();
    const std::vector<Node*> roots = Engine::Roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        if (!(*it)->ActiveInHierarchy()) continue;
        (*it)->ForEachDescendant([&](Node& n) {
            if (const Text* t = n.GetComponent<Text>(); t && n.ActiveInHierarchy() && !t->GetText().empty())
                texts.push_back(t->GetText());
        });
    }
    return Keep(texts.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The stored profile's counts, as JSON.
EMSCRIPTEN_KEEPALIVE const char* kw_profile() {
    const SaveData& d = SaveService::Data();
    nlohmann::json j{{"playerName", d.playerName}, {"coins", d.coins}, {"xp", d.xp}, {"level", d.level},
                     {"wins", d.wins}, {"losses", d.losses}};
    return Keep(j.dump());
}

}  // extern "C"
