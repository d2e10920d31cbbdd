/*
 * Turns a card's preview shape into an ordered list of grid cells and replays that list in a loop
 * on a board of images. Setup stores the colour, start time and steps, builds the squares and
 * draws the first frame. After that, Update redraws the whole board from the elapsed real time, so
 * no per-step progress is stored. List order decides when a cell lights up, and a later step on
 * the same cell paints over an earlier one.
 */
#include "ui/CardPreview.h"

#include <algorithm>
#include <cmath>

#include "cards/CardDescriptions.h"
#include "cards/StrikePattern.h"
#include "core/Clock.h"
#include "assetsgen/SpriteFactory.h"
#include "ui/ScreenUI.h"

namespace keelwright {

std::vector<CardPreview::Step> CardPreview::StepsFor(CardId card) {
    std::vector<Step> steps;
    auto add = [&](const std::vector<Coord>& cells, IconId icon, bool flame = false) {
        for (Coord c : cells) steps.push_back({c, icon, flame});
    };
    const Coord c{2, 2};
    const std::vector<Coord> line{{1, 2}, {2, 2}, {3, 2}};
    const CardDescription* d = CardDescriptions::Find(card);
    if (!d) return steps;
    // The rule's magnitude sets the side of the Scan square and the number of Scatter cells; the
    // other shapes ignore it. The Scan square starts at (2, 2), so up to 4 fits on the board and
    // cells beyond that are skipped when drawn.
    const int m = d->rule.magnitude;
    const IconId icon = d->previewIcon;
    switch (d->preview) {
        case PreviewShape::Strike: add(StrikePattern::Cells(card, c, Size), icon); break;
        case PreviewShape::Scan: {
            std::vector<Coord> square;
            for (int y = 0; y < m; ++y)
                for (int x = 0; x < m; ++x) square.push_back({c.x + x, c.y + y});
            add(square, icon);
            break;
        }
        case PreviewShape::Scatter: {
            std::vector<Coord> cells;
            for (int i = 0; i < m; ++i) {
                // A fixed scatter, the same on every run: i = 0, 1, 2 give 8, 21, 34, which are
                // cells (2, 1), (3, 3), (4, 5). 13 and 36 share no factor, so no cell repeats
                // within the first 36 steps.
                const int a = (13 * i + 8) % 36;
                cells.push_back({a % 6, a / 6});
            }
            add(cells, icon, true);
            break;
        }
        case PreviewShape::Line: add(line, icon); break;
        case PreviewShape::Shift:
            add(line, icon);
            add({{1, 3}, {2, 3}, {3, 3}}, IconId::Rotate);
            break;
        case PreviewShape::Jam:
            add({c}, icon);
            add({{3, 3}}, IconId::Crosshair);
            break;
        case PreviewShape::Smoke: {
            std::vector<Coord> square;
            for (int y = 1; y <= 4; ++y)
                for (int x = 1; x <= 4; ++x) square.push_back({x, y});
            add(square, icon);
            break;
        }
        case PreviewShape::Point: add({c}, icon); break;
        case PreviewShape::Pair: add({{1, 2}, {2, 2}}, icon); break;
        case PreviewShape::Heal: add({{1, 1}, {2, 1}, {4, 3}, {4, 4}, {4, 5}}, icon); break;
    }
    return steps;
}

// Steps are 0.15 s apart for up to 7 steps, then closer together so that the last one still starts
// before 1.48 s. With 16 steps the gap is 0.07 s and the last starts at 1.41 s. The max avoids a
// division by zero for an empty list.
float CardPreview::StepStart(int k, int n) { return 0.36f + float(k) * std::min(1.12f / float(std::max(n, 1)), 0.15f); }

// Only the alpha changes, reaching 0.37 after about 1.28 s and staying there until the loop
// restarts.
Color CardPreview::StepColor(Color accent, float since) {
    const Color end{accent.r, accent.g, accent.b, 0.37f};
    return accent + (end - accent) * std::clamp(0.78f * since, 0.0f, 1.0f);
}

// Appends after the card's own steps. Call it after Setup, which replaces the list; a longer list
// can also tighten the spacing of the steps already there.
void CardPreview::Add(const std::vector<Coord>& cells, IconId icon, bool flame) {
    for (Coord c : cells) _steps.push_back({c, icon, flame});
}

void CardPreview::Setup(CardId card, Color accent) {
    _accent = accent;
    _started = Clock::RealtimeSinceStartup();
    _steps = StepsFor(card);
    for (Image* im : _cells) im->GetNode().Destroy();
    _cells.clear();
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            Image* im = ScreenUI::PutImage(&GetNode(), "Preview square", 6.0f + 56.0f * float(x), 6.0f + 56.0f * float(y), 52,
                                      52, nullptr, {0.06f, 0.18f, 0.23f, 0.95f});
            im->preserveAspect = true;
            // Stored row by row; Update finds a square as y * Size + x, so (2, 1) is index 8.
            _cells.push_back(im);
        }
    Update(0);
}

void CardPreview::Update(float) {
    if (_cells.empty()) return;
    // The remainder is taken in double, before narrowing to float, so the animation stays smooth
    // after a long uptime.
    const float t = float(std::fmod(std::max(0.0, Clock::RealtimeSinceStartup() - _started), double(Loop)));
    for (Image* im : _cells) {
        im->sprite = nullptr;
        im->color = {0.06f, 0.18f, 0.23f, 0.95f};
    }
    const int n = int(_steps.size());
    for (int k = 0; k < n; ++k) {
        const Step& s = _steps[size_t(k)];
        const float start = StepStart(k, n);
        // A step outside the board draws nothing but still counts in n and keeps its time slot.
        if (t < start || s.cell.x < 0 || s.cell.y < 0 || s.cell.x >= Size || s.cell.y >= Size) continue;
        Image* im = _cells[size_t(s.cell.y * Size + s.cell.x)];
        im->sprite = s.flame ? SpriteFactory::Flame() : SpriteFactory::Icon(s.icon);
        im->color = StepColor(_accent, t - start);
    }
}

}  // namespace keelwright
