#pragma once

#include <vector>

#include "assetsgen/ArtTypes.h"
#include "core/Coord.h"
#include "core/GameTypes.h"
#include "engine/Graphics.h"
#include "engine/Node.h"

namespace keelwright {

// A looping animation of a card's effect on a 6 × 6 mock grid, on a 348 × 348 box: each step
// lights one cell with a sprite in the card's accent colour, 0.36 s into every 3 s loop, one
// after the other.
class CardPreview : public Component {
public:
    static constexpr int Size = 6;
    static constexpr float Loop = 3.0f;

    struct Step {
        Coord cell;
        IconId icon = IconId::Crosshair;
        bool flame = false;  // the flame sprite instead of an icon
    };

    void Setup(CardId card, Color accent);
    void Add(const std::vector<Coord>& cells, IconId icon, bool flame = false);
    void Update(float dt) override;

    // The steps of a card, in order.
    static std::vector<Step> StepsFor(CardId card);
    // When step k of n starts within the loop.
    static float StepStart(int k, int n);
    // The colour of a cell lit `since` seconds ago.
    static Color StepColor(Color accent, float since);

    const std::vector<Step>& Steps() const { return _steps; }
    Image* Cell(int i) const { return i >= 0 && i < int(_cells.size()) ? _cells[size_t(i)] : nullptr; }

private:
    std::vector<Image*> _cells;
    std::vector<Step> _steps;
    Color _accent = Color::White();
    double _started = 0.0;
};

}  // namespace keelwright
