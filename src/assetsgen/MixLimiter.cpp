#include "assetsgen/MixLimiter.h"

#include <algorithm>
#include <cmath>

namespace keelwright {

MixLimiter::MixLimiter() {
    // Room for the device's usual buffers, so the audio thread does not allocate as it plays.
    _allowed.reserve(4096);
    _ahead.reserve(4096);
    _queue.reserve(4096);
    Prepare(48000);
}

void MixLimiter::Prepare(int rate) {
    _rate = rate;
    _attack = std::max(1, int(std::lround(AttackSeconds * float(rate))));
    _release = std::exp(-1.0f / (ReleaseSeconds * float(rate)));
    _ring.assign(size_t(_attack), 1.0f);
    _ringSum = double(_attack);
    _ringAt = 0;
    _held = 1.0f;
    _unityRun = _attack;
    _gain = 1.0f;
}

void MixLimiter::Process(float* stereo, int frames, int rate) {
    if (frames <= 0) return;
    if (rate <= 0) rate = 48000;
    if (rate != _rate) Prepare(rate);
    const size_t n = size_t(frames);
    _allowed.resize(n);
    _ahead.resize(n);
    for (size_t f = 0; f < n; ++f) {
        float& left = stereo[2 * f];
        float& right = stereo[2 * f + 1];
        // A sample that is not a number (a broken clip) is silence, not a stuck gain.
        if (!std::isfinite(left)) left = 0.0f;
        if (!std::isfinite(right)) right = 0.0f;
        const float peak = std::max(std::abs(left), std::abs(right));
        _allowed[f] = peak > Ceiling ? Ceiling / peak : 1.0f;
    }
    // The smallest allowed gain from each frame to `_attack` frames after it (within this buffer),
    // from the end backwards with a queue of increasing minima.
    _queue.clear();
    size_t head = 0;
    const size_t window = size_t(_attack);
    for (size_t f = n; f-- > 0;) {
        while (_queue.size() > head && _allowed[size_t(_queue.back())] >= _allowed[f]) _queue.pop_back();
        _queue.push_back(int(f));
        while (size_t(_queue[head]) > f + window) ++head;
        _ahead[f] = _allowed[size_t(_queue[head])];
    }
    for (size_t f = 0; f < n; ++f) {
        // Held: down at once to what the look-ahead needs, back up over the release.
        const float need = _ahead[f];
        _held = need < _held ? need : need - (need - _held) * _release;
        if (_held > 1.0f - 1e-6f) _held = 1.0f;
        // The mean of the last held gains glides down ahead of a peak. Each of them already
        // allows this frame, except across a buffer's start: the frame's own limit then rules.
        float& slot = _ring[size_t(_ringAt)];
        _ringSum += double(_held) - double(slot);
        slot = _held;
        _ringAt = _ringAt + 1 == _attack ? 0 : _ringAt + 1;
        _unityRun = _held == 1.0f ? _unityRun + 1 : 0;
        if (_unityRun >= _attack) _ringSum = double(_attack);  // exactly unity again: no drift
        _gain = std::min(float(_ringSum / double(_attack)), _allowed[f]);
        if (_gain < 1.0f) {
            stereo[2 * f] = std::clamp(stereo[2 * f] * _gain, -Ceiling, Ceiling);
            stereo[2 * f + 1] = std::clamp(stereo[2 * f + 1] * _gain, -Ceiling, Ceiling);
        }
    }
}

}  // namespace keelwright
