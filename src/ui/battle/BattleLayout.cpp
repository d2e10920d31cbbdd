/*
 * Turns a screen aspect and two mode flags into a fixed set of pixel numbers, choosing one of
 * three arrangements. A stage size is picked first, and the chart rectangles, notice box and
 * controls' height are then derived from it. Nothing is stored between calls.
 */
#include "ui/battle/BattleLayout.h"

#include <algorithm>
#include <cmath>

namespace keelwright {

namespace {
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

BattleLayout BattleLayout::Compute(float aspect, bool placing, bool training) {
    BattleLayout L;
    L.wide = aspect > WideAspect;
    L.sideRail = L.wide && aspect >= 1.56f;
    if (L.sideRail) {
        // Aspect 16:9 gives 1555.56, rounded to 1556; the clamp bounds the stage at extreme
        // widths.
        L.stageWidth = std::clamp(RoundHalfEven(double(aspect) * 875.0), 1370, 2260);
        L.stageHeight = 875;
    } else if (L.wide) {
        L.stageWidth = 1440;
        L.stageHeight = 1080;
    } else {
        L.stageWidth = 960;
        L.stageHeight = std::clamp(RoundHalfEven(960.0 / double(aspect)), 1600, 2300);
    }
    const float W = float(L.stageWidth), H = float(L.stageHeight);
    if (L.sideRail) {
        L.boardTop = 147;
        const float R = std::clamp(0.245f * W, 340.0f, 475.0f);
        const float O = W - R - 22;
        const float C = std::min((O - 64) / 2, 704.0f);
        // Centres both charts and their gap of 18 left of the rail. Unless C is capped at 704,
        // this comes to 12.
        const float u = (O - 22 - 2 * C - 18) / 2;
        L.own = {u, 147, C, C + 8};
        L.enemy = {u + C + 18, 147, C, C + 8};
        L.noticeX = O;
        L.noticeY = 151;
        L.noticeW = R;
        L.noticeH = 112;
        L.controlsH = 575;
    } else if (L.wide) {
        L.boardTop = 147;
        const float v = (W - 1170) / 2;
        L.own = {v, 147, 574, 582};
        // 596 is the chart width 574 plus a gap of 22, so the pair spans the 1170 used for v.
        L.enemy = {v + 596, 147, 574, 582};
        L.noticeX = 288;
        L.noticeY = 147 + 574 + 18;
        L.noticeW = 864;
        L.noticeH = training ? 62.0f : 44.0f;
        L.controlsH = 238;
    } else {
        L.boardTop = 162;
        const float A = H - 572;
        // With H 1920, A is 1348, so big is about 768 and small about 580.
        const float big = std::min(0.57f * A, 916.0f);
        const float small = std::min(A - big, 724.0f);
        const float e = placing ? small : big, f = placing ? big : small;
        L.enemy = {(960 - e) / 2, 162, e, e};
        L.own = {(960 - f) / 2, 162 + e + 14, f, f};
        L.noticeX = 22;
        L.noticeY = 162 + e + 14 + f + 10;
        L.noticeW = 916;
        L.noticeH = 62;
        L.controlsH = 328;
    }
    return L;
}

}  // namespace keelwright
