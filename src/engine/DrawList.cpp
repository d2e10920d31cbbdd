/*
 * Collects a frame's draw commands and plays them through SDL, redrawing as little as it can.
 * DrawList::Add cuts each command to its visible part and hashes its content, and DropCovered
 * removes commands that later ones hide. FramePlayer::PlayFrame compares the hashes with the last
 * frame's to find the changed rectangles. On the software renderer it redraws these tile by tile,
 * on top of a snapshot of the leading commands that stayed the same; other renderers get the whole
 * list every frame.
 */
#include "engine/DrawList.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/Texture.h"

namespace keelwright {

namespace {

// Frames a tile's leading commands stay the same before its snapshot takes them.
constexpr int SteadyFrames = 8;
// Large triangle batches of a few pictures are drawn in bands of this many rows.
constexpr int BandRows = 16;
// Both limits must hold for bands: few vertices, since each band scans and sends them all again,
// and at least 16384 pixels of area, such as 128 by 128.
constexpr uint32_t MaxBandedVertices = 16;
constexpr int64_t MinBandedArea = 16384;

// Folds v into h in a way that depends on order, so swapping two values changes the hash.
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Packs two ints per step. The cast to uint32_t keeps a negative y in its own half; sign-extended,
// it would overwrite x.
uint64_t MixRect(uint64_t h, const PixelRect& r) {
    h = Mix(h, (static_cast<uint64_t>(static_cast<uint32_t>(r.x)) << 32) | static_cast<uint32_t>(r.y));
    return Mix(h, (static_cast<uint64_t>(static_cast<uint32_t>(r.w)) << 32) | static_cast<uint32_t>(r.h));
}

uint64_t MixBytes(uint64_t h, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t f = 1469598103934665603ULL;
    for (size_t i = 0; i < bytes; ++i) f = (f ^ p[i]) * 1099511628211ULL;
    return Mix(h, f);
}

SDL_Rect Sdl(const PixelRect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

// Rectangles that lie apart give a size of 0, not a negative one: the spans 0 to 10 and 20 to 30
// leave 10 - 20, which is raised to 0.
PixelRect PixelRect::Intersect(const PixelRect& o) const {
    const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const int x1 = std::min(XMax(), o.XMax()), y1 = std::min(YMax(), o.YMax());
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// An empty side is passed over, so a default rectangle can start a running union without pulling
// in the origin.
PixelRect PixelRect::Union(const PixelRect& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    return {x0, y0, std::max(XMax(), o.XMax()) - x0, std::max(YMax(), o.YMax()) - y0};
}

// ---- DrawList ----

void DrawList::Clear() {
    commands.clear();
    xy.clear();
    uv.clear();
    colors.clear();
    indices.clear();
}

// Geometry must already be in the vertex and index arrays, as its content is hashed here. A
// command with nothing visible is dropped, but its vertices stay in the arrays until Clear.
void DrawList::Add(DrawCommand c, const PixelRect& screen) {
    if (c.clipped) c.bounds = c.bounds.Intersect(c.clip);
    c.bounds = c.bounds.Intersect(screen);
    if (c.bounds.Empty()) return;  // off the window or outside its clip: nothing to draw
    uint64_t h = Mix(static_cast<uint64_t>(c.kind), (uint64_t{c.r} << 24) | (uint64_t{c.g} << 16) | (uint64_t{c.b} << 8) | c.a);
    h = Mix(h, (c.blend ? 1u : 0u) | (c.clipped ? 2u : 0u) | (c.prescaled ? 4u : 0u));
    if (c.clipped) h = MixRect(h, c.clip);
    h = MixRect(MixRect(h, c.src), c.dst);
    h = Mix(h, c.texture ? c.texture->Serial() : 0);
    h = Mix(h, c.picture);
    // Hashes the vertices and indices themselves but not firstVertex or firstIndex, so a shape
    // still matches the last frame when other commands have pushed it to another place in the
    // arrays.
    if (c.kind == DrawCommand::Kind::Geometry) {
        h = MixBytes(h, xy.data() + 2 * c.firstVertex, sizeof(float) * 2 * c.vertexCount);
        h = MixBytes(h, uv.data() + 2 * c.firstVertex, sizeof(float) * 2 * c.vertexCount);
        h = MixBytes(h, colors.data() + 4 * c.firstVertex, 4 * c.vertexCount);
        uint64_t idx = 0;
        for (uint32_t i = 0; i < c.indexCount; ++i)
            idx = Mix(idx, static_cast<uint64_t>(indices[c.firstIndex + i]));
        h = Mix(h, idx);
    }
    c.hash = h;
    commands.push_back(std::move(c));
}

void DrawList::DropCovered() {
    std::vector<PixelRect> cover;  // what later commands overwrite
    std::vector<DrawCommand> kept;
    kept.reserve(commands.size());
    // Walks from the last command to the first, so cover holds only what is drawn later. A command
    // goes when one single cover contains it; two covers that hide it only together are not
    // noticed, which costs a needless draw but changes no pixel. The limit of 64 covers bounds the
    // search.
    for (size_t i = commands.size(); i-- > 0;) {
        DrawCommand& c = commands[i];
        const bool hidden = std::any_of(cover.begin(), cover.end(), [&](const PixelRect& r) { return r.Contains(c.bounds); });
        if (hidden) continue;
        if (c.Overwrites() && cover.size() < 64) cover.push_back(c.bounds);
        kept.push_back(std::move(c));
    }
    std::reverse(kept.begin(), kept.end());
    commands.swap(kept);
}

// ---- FramePlayer ----

FramePlayer::FramePlayer(SDL_Renderer* renderer) : _renderer(renderer) {
    SDL_RendererInfo info{};
    _software = renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

FramePlayer::~FramePlayer() {
    if (_snapshot) SDL_DestroyTexture(_snapshot);
}

// Plays the commands at positions from (included) to to (excluded), looked up through order when
// it is given and straight from the list otherwise. With damage, commands outside it are skipped
// and the rest are clipped to it, so pixels outside it stay untouched.
void FramePlayer::Run(const DrawList& list, const uint32_t* order, size_t from, size_t to, const PixelRect* damage) {
    auto at = [&](size_t k) -> const DrawCommand& { return list.commands[order ? order[k] : k]; };
    for (size_t i = from; i < to; ++i) {
        const DrawCommand& c = at(i);
        if (damage && !c.bounds.Overlaps(*damage)) continue;
        PixelRect clip = c.clip;
        bool clipped = c.clipped;
        if (damage) {
            clip = clipped ? clip.Intersect(*damage) : *damage;
            clipped = true;
        }
        const SDL_Rect sdlClip = Sdl(clip);
        SDL_RenderSetClipRect(_renderer, clipped ? &sdlClip : nullptr);
        switch (c.kind) {
            case DrawCommand::Kind::Clear:
                SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
                if (clipped) {
                    // A clear ignores the clip: a fill that replaces pixels gives the same bytes.
                    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
                    SDL_RenderFillRect(_renderer, nullptr);
                } else {
                    SDL_RenderClear(_renderer);
                }
                ++_calls;
                break;
            case DrawCommand::Kind::Fill: {
                // Neighbouring fills of one colour, blend and clip go out as one call.
                _fills.clear();
                _fills.push_back(Sdl(c.dst));
                size_t j = i + 1;
                for (; j < to; ++j) {
                    const DrawCommand& n = at(j);
                    if (n.kind != DrawCommand::Kind::Fill || n.r != c.r || n.g != c.g || n.b != c.b || n.a != c.a ||
                        n.blend != c.blend || n.clipped != c.clipped || (n.clipped && !(n.clip == c.clip)))
                        break;
                    // A fill outside the damage is left out but does not end the run.
                    if (damage && !n.bounds.Overlaps(*damage)) continue;
                    _fills.push_back(Sdl(n.dst));
                }
                // The outer loop's ++i then lands on the first command not taken here.
                i = j - 1;
                SDL_SetRenderDrawColor(_renderer, c.r, c.g, c.b, c.a);
                SDL_SetRenderDrawBlendMode(_renderer, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
                SDL_RenderFillRects(_renderer, _fills.data(), static_cast<int>(_fills.size()));
                ++_calls;
                break;
            }
            case DrawCommand::Kind::Copy: {
                SDL_SetTextureColorMod(c.sdl, c.r, c.g, c.b);
                SDL_SetTextureAlphaMod(c.sdl, c.a);
                SDL_SetTextureBlendMode(c.sdl, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
                // A prescaled texture already has the target's size, so it is read from its own
                // origin and not from c.src.
                const SDL_Rect src = c.prescaled ? SDL_Rect{0, 0, c.dst.w, c.dst.h} : Sdl(c.src), dst = Sdl(c.dst);
                SDL_RenderCopy(_renderer, c.sdl, &src, &dst);
                ++_calls;
                break;
            }
            case DrawCommand::Kind::Geometry:
                // Colour and alpha modulation stay with the texture, and an earlier Copy may have
                // set them. The vertices carry their own colours, so both go back to neutral.
                SDL_SetTextureColorMod(c.sdl, 255, 255, 255);
                SDL_SetTextureAlphaMod(c.sdl, 255);
                SDL_SetTextureBlendMode(c.sdl, SDL_BLENDMODE_BLEND);
                RunGeometry(list, c, clipped ? c.bounds.Intersect(clip) : c.bounds);
                break;
        }
    }
    SDL_RenderSetClipRect(_renderer, nullptr);
}

void FramePlayer::RunGeometry(const DrawList& list, const DrawCommand& c, const PixelRect& area) {
    auto draw = [&] {
        // The strides are in bytes: 8 for the two floats of a position or texture coordinate, 4
        // for a colour. Indices count from the command's own first vertex.
        SDL_RenderGeometryRaw(_renderer, c.sdl, list.xy.data() + 2 * c.firstVertex, 8,
                              reinterpret_cast<const SDL_Color*>(list.colors.data() + 4 * c.firstVertex), 4,
                              list.uv.data() + 2 * c.firstVertex, 8, static_cast<int>(c.vertexCount),
                              list.indices.data() + c.firstIndex, static_cast<int>(c.indexCount), 4);
        ++_calls;
    };
    if (!_software || c.vertexCount > MaxBandedVertices || int64_t{area.w} * area.h < MinBandedArea) return draw();
    // The software renderer works through the whole bounding box of every triangle, which for a
    // tilted picture is about twice its area. Bands of rows clipped to where the triangles lie
    // leave out the empty corners; a clip changes no pixel inside it.
    const float* xy = list.xy.data() + 2 * c.firstVertex;
    const int* idx = list.indices.data() + c.firstIndex;
    for (int y0 = area.y; y0 < area.YMax(); y0 += BandRows) {
        const int y1 = std::min(y0 + BandRows, area.YMax());
        // The x range the triangles' edges cover within this band; it stays inverted, lo above hi,
        // when none of them reach it.
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        auto take = [&](float x) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        };
        for (uint32_t t = 0; t + 2 < c.indexCount; t += 3)
            for (int e = 0; e < 3; ++e) {
                const float px = xy[2 * idx[t + e]], py = xy[2 * idx[t + e] + 1];
                const float qx = xy[2 * idx[t + (e + 1) % 3]], qy = xy[2 * idx[t + (e + 1) % 3] + 1];
                if (py >= y0 && py <= y1) take(px);
                // Adds the points where the edge crosses the band's top and bottom. For an edge
                // from (0, 0) to (32, 32) and rows 16 to 32, the crossing at 16 gives x = 16 and
                // the end point, taken as the start of the next edge, gives 32. A product below
                // zero needs ends on opposite sides, so qy - py is not zero in the division.
                for (const float yy : {static_cast<float>(y0), static_cast<float>(y1)})
                    if ((py - yy) * (qy - yy) < 0) take(px + (yy - py) * (qx - px) / (qy - py));
            }
        if (lo > hi) continue;
        // Two pixels of margin: a triangle may touch the pixels its edges pass through.
        const int x0 = static_cast<int>(std::floor(lo)) - 2, x1 = static_cast<int>(std::ceil(hi)) + 2;
        // area already includes the command's clip and the damage, so the band may replace the
        // clip rectangle. Run sets the clip afresh for the next command.
        const PixelRect band = PixelRect{x0, y0, x1 - x0, y1 - y0}.Intersect(area);
        if (band.Empty()) continue;
        const SDL_Rect r = Sdl(band);
        SDL_RenderSetClipRect(_renderer, &r);
        draw();
    }
}

// Draws on top of what is there. The target then no longer matches _last, so _valid is cleared and
// the next PlayFrame starts over.
void FramePlayer::PlayOver(const DrawList& list) {
    Run(list, nullptr, 0, list.commands.size(), nullptr);
    _valid = false;
}

// Made on first need and as large as the window: all tiles share one texture, each using its own
// area. With blending off, Restore replaces pixels instead of mixing them.
bool FramePlayer::EnsureSnapshot() {
    if (_snapshot) return true;
    _snapshot = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, _width, _height);
    if (!_snapshot) return false;
    SDL_SetTextureBlendMode(_snapshot, SDL_BLENDMODE_NONE);
    return true;
}

// Must run after a tile's leading commands and before the rest, since whatever the target shows
// now comes back at each Restore.
void FramePlayer::Capture(const PixelRect& r) {
    const SDL_Rect rect = Sdl(r);
    _readBuffer.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h) * 4);
    if (SDL_RenderReadPixels(_renderer, &rect, SDL_PIXELFORMAT_ARGB8888, _readBuffer.data(), r.w * 4) == 0)
        SDL_UpdateTexture(_snapshot, &rect, _readBuffer.data(), r.w * 4);
}

void FramePlayer::Restore(const PixelRect& r) {
    const SDL_Rect rect = Sdl(r);
    SDL_RenderSetClipRect(_renderer, &rect);
    SDL_SetTextureColorMod(_snapshot, 255, 255, 255);
    SDL_SetTextureAlphaMod(_snapshot, 255);
    SDL_RenderCopy(_renderer, _snapshot, &rect, &rect);
    SDL_RenderSetClipRect(_renderer, nullptr);
    ++_calls;
}

void FramePlayer::FullFrame(const DrawList& list) {
    Run(list, nullptr, 0, list.commands.size(), nullptr);
    _redrawn = static_cast<int64_t>(_width) * _height;
}

// Tiles are numbered row by row; those at the right and bottom edges are cut to the window.
PixelRect FramePlayer::TileRect(size_t t) const {
    const int cx = static_cast<int>(t % static_cast<size_t>(_columns)), cy = static_cast<int>(t / static_cast<size_t>(_columns));
    return PixelRect{cx * TileSize, cy * TileSize, TileSize, TileSize}.Intersect({0, 0, _width, _height});
}

// Lists for each tile, in draw order, the commands whose bounds reach it. inexact becomes the
// position of the first one that a clip would draw differently, or the entry count when there is
// none, and so limits what a snapshot may take.
void FramePlayer::SortIntoTiles(const DrawList& list) {
    for (Tile& t : _tiles) {
        t.entries.clear();
        t.inexact = std::numeric_limits<uint32_t>::max();
    }
    for (size_t i = 0; i < list.commands.size(); ++i) {
        const DrawCommand& c = list.commands[i];
        const PixelRect& b = c.bounds;
        // XMax is one past the last pixel, hence the - 1: a command that ends on a tile's border
        // does not enter the next tile.
        const int x0 = std::max(0, b.x / TileSize), x1 = std::min(_columns - 1, (b.XMax() - 1) / TileSize);
        const int y0 = std::max(0, b.y / TileSize), y1 = std::min(_rows - 1, (b.YMax() - 1) / TileSize);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                Tile& t = _tiles[static_cast<size_t>(y * _columns + x)];
                if (!c.exactUnderClip && t.inexact == std::numeric_limits<uint32_t>::max())
                    t.inexact = static_cast<uint32_t>(t.entries.size());
                t.entries.push_back(static_cast<uint32_t>(i));
            }
    }
    for (Tile& t : _tiles) t.inexact = std::min(t.inexact, static_cast<uint32_t>(t.entries.size()));
}

// Rounds up, so that partial tiles cover the remainder at the right and bottom. The snapshot was
// made for the former size and content, so it goes too.
void FramePlayer::ResetTiles() {
    _columns = (_width + TileSize - 1) / TileSize;
    _rows = (_height + TileSize - 1) / TileSize;
    _tiles.assign(static_cast<size_t>(_columns) * static_cast<size_t>(_rows), Tile{});
    if (_snapshot) SDL_DestroyTexture(_snapshot);
    _snapshot = nullptr;
}

void FramePlayer::PlayFrame(DrawList& list) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    const bool sameTarget = _valid && w == _width && h == _height;
    // now and before refer to the lists swapped here, so finish must be the last step of each
    // path. The caller's list then holds the previous frame and needs a Clear before it is filled
    // again.
    auto finish = [&] {
        std::swap(_last, list);
        _valid = true;
    };
    // Accelerated renderers draw everything: their target does not keep its pixels.
    if (!_software) {
        _width = w;
        _height = h;
        FullFrame(list);
        return finish();
    }
    if (!sameTarget || _tiles.empty()) {
        _width = w;
        _height = h;
        ResetTiles();
    }
    const auto& now = list.commands;
    const auto& before = _last.commands;
    SortIntoTiles(list);

    // How many of each tile's commands are as they were, and whether the snapshot still holds.
    std::vector<uint32_t> prefix(_tiles.size());
    for (size_t t = 0; t < _tiles.size(); ++t) {
        Tile& tile = _tiles[t];
        const size_t n = tile.entries.size();
        size_t d = 0;
        if (sameTarget)
            while (d < n && d < tile.hashes.size() && now[tile.entries[d]].hash == tile.hashes[d]) ++d;
        prefix[t] = static_cast<uint32_t>(d);
        // The snapshot holds the tile's first depth commands, so a change among them makes it
        // useless. The mark stays until the tile is drawn from its first command, even if this
        // frame returns early.
        if (d < tile.depth) tile.stale = true;
        // The fewest leading commands that stayed, over a window of frames that starts again when
        // they are no more than the snapshot holds.
        if (tile.age >= SteadyFrames && tile.steady <= tile.depth) {
            tile.steady = std::numeric_limits<uint32_t>::max();
            tile.age = 0;
        }
        // With 10 exact commands of which the last 2 change every frame, d is 8 each time. Once a
        // window of eight such frames has passed, the snapshot takes those 8 and later frames draw
        // just 2.
        tile.steady = std::min(tile.steady, static_cast<uint32_t>(d));
        ++tile.age;
        tile.hashes.resize(n);
        for (size_t k = 0; k < n; ++k) tile.hashes[k] = now[tile.entries[k]].hash;
    }
    if (!sameTarget) {
        FullFrame(list);
        return finish();
    }

    // What changed: commands of either frame that the other does not have.
    std::vector<PixelRect> damage;
    auto addDamage = [&](const PixelRect& r) {
        if (!r.Empty()) damage.push_back(r);
    };
    // Counts hashes, so that duplicates pair off one for one: two equal commands before and three
    // now leave one as damage. The second pass does the same the other way round and finds what
    // has vanished. With A B C before and A C D now, B and D are damage and both kept lists read A
    // C.
    std::unordered_map<uint64_t, int> count;
    std::vector<uint64_t> keptBefore, keptNow;
    for (const DrawCommand& c : before) ++count[c.hash];
    for (const DrawCommand& c : now) {
        auto it = count.find(c.hash);
        if (it != count.end() && it->second > 0) {
            --it->second;
            keptNow.push_back(c.hash);
        } else {
            addDamage(c.bounds);
        }
    }
    count.clear();
    for (const DrawCommand& c : now) ++count[c.hash];
    for (const DrawCommand& c : before) {
        auto it = count.find(c.hash);
        if (it != count.end() && it->second > 0) {
            --it->second;
            keptBefore.push_back(c.hash);
        } else {
            addDamage(c.bounds);
        }
    }
    // Commands that stayed but changed places change what overlaps them: draw everything.
    if (keptBefore != keptNow) {
        FullFrame(list);
        return finish();
    }
    _redrawn = 0;
    // The software target keeps its pixels, so an unchanged frame draws nothing.
    if (damage.empty()) return finish();

    // The changed part of each tile.
    std::vector<PixelRect> dirty(_tiles.size());
    bool any = false;
    for (const PixelRect& r : damage) {
        const int x0 = std::max(0, r.x / TileSize), x1 = std::min(_columns - 1, (r.XMax() - 1) / TileSize);
        const int y0 = std::max(0, r.y / TileSize), y1 = std::min(_rows - 1, (r.YMax() - 1) / TileSize);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t t = static_cast<size_t>(y * _columns + x);
                const PixelRect part = r.Intersect(TileRect(t));
                if (part.Empty()) continue;
                // One bounding rectangle per tile. It may take in unchanged pixels between two
                // changes, which are drawn again to the same result.
                dirty[t] = dirty[t].Union(part);
                any = true;
            }
    }
    if (!any) return finish();
    // A command that a clip would draw differently (a stretched copy cut by its clip) is drawn
    // whole: the changed rectangles it touches grow over it and are drawn again from the first
    // command, after the tiles. Snapshots never hold such a command.
    std::vector<PixelRect> wholes;
    for (const PixelRect& r : damage)
        if (std::any_of(now.begin(), now.end(), [&](const DrawCommand& c) { return !c.exactUnderClip && c.bounds.Overlaps(r); }))
            wholes.push_back(r);
    // Repeats until nothing moves, since growing over one command can make a rectangle touch
    // another command or another rectangle. It ends because rectangles only merge or grow, and no
    // further than the commands reach.
    for (bool changed = !wholes.empty(); changed;) {
        changed = false;
        for (size_t a = 0; a < wholes.size(); ++a)
            for (size_t b = a + 1; b < wholes.size(); ++b)
                if (wholes[a].Overlaps(wholes[b])) {
                    wholes[a] = wholes[a].Union(wholes[b]);
                    wholes.erase(wholes.begin() + static_cast<std::ptrdiff_t>(b));
                    // The grown rectangle may now overlap one already passed over, so the
                    // comparison starts again at a + 1.
                    b = a;
                    changed = true;
                }
        for (PixelRect& r : wholes)
            for (const DrawCommand& c : now) {
                if (c.exactUnderClip || !c.bounds.Overlaps(r) || r.Contains(c.bounds)) continue;
                r = r.Union(c.bounds);
                changed = true;
            }
    }
    if (!EnsureSnapshot()) {
        FullFrame(list);
        return finish();
    }

    for (size_t t = 0; t < _tiles.size(); ++t) {
        const PixelRect& part = dirty[t];
        if (part.Empty()) continue;
        Tile& tile = _tiles[t];
        const size_t n = tile.entries.size();
        const PixelRect whole = TileRect(t);
        const uint32_t* order = tile.entries.data();
        // Capture copies a whole tile, so this case and the next draw all of it, not just the
        // changed part. Commands from inexact on stay out of the snapshot in both.
        if (tile.stale || tile.depth > n) {
            // Drawn from its first command; the snapshot takes what stayed since the last frame.
            const size_t keep = std::min(prefix[t], tile.inexact);
            Run(list, order, 0, keep, &whole);
            Capture(whole);
            Run(list, order, keep, n, &whole);
            tile.depth = static_cast<uint32_t>(keep);
            tile.stale = false;
            tile.steady = std::numeric_limits<uint32_t>::max();
            tile.age = 0;
            _redrawn += int64_t{whole.w} * whole.h;
        } else if (tile.age >= SteadyFrames && std::min(tile.steady, tile.inexact) > tile.depth && tile.steady <= n) {
            tile.steady = std::min(tile.steady, tile.inexact);
            // More of its commands have stayed put for a while: the snapshot takes them too.
            if (tile.depth > 0) Restore(whole);
            Run(list, order, tile.depth, tile.steady, &whole);
            Capture(whole);
            Run(list, order, tile.steady, n, &whole);
            tile.depth = tile.steady;
            tile.steady = std::numeric_limits<uint32_t>::max();
            tile.age = 0;
            _redrawn += int64_t{whole.w} * whole.h;
        } else {
            // With depth 0 the snapshot holds nothing for this tile, and drawing starts at its
            // first command.
            if (tile.depth > 0) Restore(part);
            Run(list, order, tile.depth, n, &part);
            _redrawn += int64_t{part.w} * part.h;
        }
    }
    const PixelRect screen{0, 0, _width, _height};
    // Drawn over the finished tiles and across their borders, from the full list. Each rectangle
    // now contains the bounds of every inexact command it touches, so the clip to r cuts none of
    // them.
    for (const PixelRect& raw : wholes) {
        const PixelRect r = raw.Intersect(screen);
        if (r.Empty()) continue;
        Run(list, nullptr, 0, now.size(), &r);
        _redrawn += int64_t{r.w} * r.h;
    }
    finish();
}

}  // namespace keelwright
