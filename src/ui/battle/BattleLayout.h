#pragma once

#include "core/Geometry.h"

namespace keelwright {

// The battle screen's numbers for a safe area of one aspect: the stage size, the two chart
// rectangles, the instruction box and the controls' height. Portrait stacks the charts (the own one
// larger while placing), landscape puts them side by side, very wide screens add a side rail.
struct BattleLayout {
    bool wide = false, sideRail = false;
    int stageWidth = 0, stageHeight = 0;
    float boardTop = 0;
    Rect own, enemy;  // x, y (down), w, h
    float noticeX = 0, noticeY = 0, noticeW = 0, noticeH = 0;
    float controlsH = 0;

    // Wide above an aspect of 1.16, with the side rail from 1.56.
    static constexpr float WideAspect = 1.16f;
    static BattleLayout Compute(float safeAspect, bool placing, bool training);
};

}  // namespace keelwright
