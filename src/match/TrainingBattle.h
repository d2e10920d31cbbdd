#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "core/EnumNames.h"
#include "gameplay/BattleConfig.h"
#include "gameplay/BattleEngine.h"
#include "gameplay/IBattleRuntime.h"

namespace keelwright {

enum class TrainingStep : int32_t { Deploy = 0, Scan = 1, Fire = 2, Reply = 3, Finish = 4, Complete = 5 };

// A scripted lesson on the real rules, on a 6 x 6 grid with one Patrol Boat a side: the Classic
// lesson (fire, watch the reply, sink) or the card lesson (scan with Radar, sink with Airstrike).
// Only the action the current step asks for is accepted. There is no clock.
class TrainingBattle final : public IBattleRuntime {
public:
    static constexpr int32_t BoardSize = 6;
    static constexpr float ReplyDelay = 1.25f;
    static constexpr int32_t LessonEnergy = 10;
    static constexpr const char* PlacementRefused = "Place your patrol boat or use Auto-place.";
    static constexpr const char* WrongAction = "Follow the highlighted training action.";

    // Shrinks a configuration built from the training ticket to the lesson's board and fleet; the
    // card lesson gets the first seed whose opening hand holds Radar and Airstrike.
    static void Configure(BattleConfig& config);
    static int32_t CardLessonSeed();

    explicit TrainingBattle(const BattleConfig& config);
    TrainingBattle(const TrainingBattle&) = delete;
    TrainingBattle& operator=(const TrainingBattle&) = delete;

    const MatchSnapshot& State() const override { return _state; }
    float Remaining() const override { return 0.0f; }
    void Tick(float dt) override;
    void Place(const FleetLayout& fleet, const std::vector<CardId>& deck) override;
    void Act(const BattleAction& action) override;
    void Leave() override {}

    TrainingStep Step() const { return _step; }
    bool IsCardLesson() const { return _extreme; }
    // The cell to highlight; in the card lesson's last step its whole column.
    Coord Target() const;
    std::optional<CardId> RequiredCard() const;
    // The instruction for the current step; `ready` is whether the fleet is complete (Deploy) or
    // the required card is selected (Scan, Finish of the card lesson).
    std::string_view Instruction(bool ready) const;
    const BattleEngine& Engine() const { return *_engine; }

private:
    bool Expected(const BattleAction& action) const;
    void Publish();

    std::unique_ptr<BattleEngine> _engine;
    bool _extreme = false;
    size_t _cursor = 0;
    float _replyDelay = 0.0f;
    TrainingStep _step = TrainingStep::Deploy;
    MatchSnapshot _state;
};

}  // namespace keelwright

KW_ENUM_NAMES(keelwright::TrainingStep, 0, "Deploy", "Scan", "Fire", "Reply", "Finish", "Complete");
