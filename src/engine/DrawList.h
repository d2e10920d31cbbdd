#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace keelwright {

class Texture;

// A rectangle of whole screen pixels.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;

    bool Empty() const { return w <= 0 || h <= 0; }
    int XMax() const { return x + w; }
    int YMax() const { return y + h; }
    PixelRect Intersect(const PixelRect& o) const;
    PixelRect Union(const PixelRect& o) const;
    bool Overlaps(const PixelRect& o) const { return !Intersect(o).Empty(); }
    bool Contains(const PixelRect& o) const {
        return o.x >= x && o.y >= y && o.XMax() <= XMax() && o.YMax() <= YMax();
    }
    bool operator==(const PixelRect&) const = default;
};

// One renderer call of a frame, with everything that decides its pixels.
struct DrawCommand {
    enum class Kind : uint8_t { Clear, Fill, Copy, Geometry };
    Kind kind = Kind::Copy;
    uint8_t r = 255, g = 255, b = 255, a = 255;  // fill colour, or the copy's colour and alpha mods
    bool blend = true;                           // false: the pixels replace what is there
    bool clipped = false;
    PixelRect clip;
    PixelRect src, dst;                      // copies: texture and screen rectangles; fills: dst
    std::shared_ptr<Texture> texture;       // kept alive, so its serial stays unique
    SDL_Texture* sdl = nullptr;
    bool prescaled = false;  // `sdl` holds the picture already stretched to dst: copied one to one
    uint64_t picture = 0;    // a rendered pose in `sdl` (unique per pose), copied one to one
    uint32_t firstVertex = 0, vertexCount = 0;  // geometry, in the list's arrays
    uint32_t firstIndex = 0, indexCount = 0;
    PixelRect bounds;      // every pixel it may change
    bool exactUnderClip = false;  // a narrower clip leaves its other pixels exactly as they were
    uint64_t hash = 0;

    // Writes every pixel of its bounds without reading them: fills, and opaque copies one to one
    // (a stretched copy may leave an edge row or column to its neighbour).
    bool Overwrites() const {
        if (blend || a != 255) return false;
        if (kind == Kind::Fill || kind == Kind::Clear) return true;
        return kind == Kind::Copy && (prescaled || (src.w == dst.w && src.h == dst.h));
    }
};

// The commands of one frame in drawing order, with the vertex data of the geometry batches.
class DrawList {
public:
    std::vector<DrawCommand> commands;
    std::vector<float> xy, uv;
    std::vector<uint8_t> colors;
    std::vector<int> indices;

    void Clear();
    // Seals a command: clips its bounds to `screen`, hashes it and appends it (empty ones are dropped).
    void Add(DrawCommand c, const PixelRect& screen);
    // Drops commands whose every pixel a later command overwrites.
    void DropCovered();
};

// Plays draw lists on an SDL renderer. On the software renderer the last frame's pixels stay on the
// target, and a frame redraws only the rectangles where its commands differ from the last frame's.
// The screen is cut into tiles; each tile keeps a snapshot of its pixels after the first of its
// commands that stay the same frame after frame (backdrop, water, grid, marks), so a redrawn
// rectangle starts from that snapshot and draws only the commands above it. Rectangles are
// clipped only where no command draws differently under a clip, so a frame is byte for byte what
// drawing everything would give.
class FramePlayer {
public:
    explicit FramePlayer(SDL_Renderer* renderer);
    ~FramePlayer();
    FramePlayer(const FramePlayer&) = delete;
    FramePlayer& operator=(const FramePlayer&) = delete;

    // Draws `list` as the whole frame (retained: only what changed). The player keeps the list.
    void PlayFrame(DrawList& list);
    // Draws `list` over what is there, all of it, and forgets the retained frame.
    void PlayOver(const DrawList& list);
    // The next frame draws everything.
    void Invalidate() { _valid = false; }
    int Calls() const { return _calls; }
    void ResetCalls() { _calls = 0; }
    // Pixels of the last frame that were redrawn (all of them for a full frame).
    int64_t RedrawnPixels() const { return _redrawn; }

    static constexpr int TileSize = 128;

private:
    // One tile of the screen: the commands that touch it, and its snapshot.
    struct Tile {
        std::vector<uint64_t> hashes;  // of the commands touching it, last frame
        std::vector<uint32_t> entries;  // this frame's commands touching it
        uint32_t inexact = 0;           // the first entry a clip would draw differently (or their count)
        uint32_t depth = 0;             // commands of `entries` the snapshot holds
        uint32_t steady = UINT32_MAX;   // fewest leading commands unchanged since the snapshot
        int age = 0;                    // frames since the snapshot was taken
        bool stale = false;             // a command the snapshot holds has changed
    };

    // Commands `from` to `to` of `list` (or of `order`, indices into it), inside `damage` only when given.
    void Run(const DrawList& list, const uint32_t* order, size_t from, size_t to, const PixelRect* damage);
    // A triangle batch, inside `area` only.
    void RunGeometry(const DrawList& list, const DrawCommand& c, const PixelRect& area);
    void FullFrame(const DrawList& list);
    void ResetTiles();
    // Sorts this frame's commands into the tiles.
    void SortIntoTiles(const DrawList& list);
    PixelRect TileRect(size_t t) const;
    bool EnsureSnapshot();
    void Capture(const PixelRect& r);
    void Restore(const PixelRect& r);

    SDL_Renderer* _renderer;
    bool _software = false;
    bool _valid = false;
    int _width = 0, _height = 0;
    DrawList _last;
    SDL_Texture* _snapshot = nullptr;
    int _columns = 0, _rows = 0;
    std::vector<Tile> _tiles;
    std::vector<uint8_t> _readBuffer;
    std::vector<SDL_Rect> _fills;
    int _calls = 0;
    int64_t _redrawn = 0;
};

}  // namespace keelwright
