#include "engine/Graphics.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace keelwright {

std::shared_ptr<Texture> WhiteTexture() {
    static std::shared_ptr<Texture> white = Texture::FromPixels(1, 1, {255, 255, 255, 255}, false, "engine.white");
    return white;
}

Renderer2D::Renderer2D(SDL_Renderer* renderer) : _renderer(renderer), _player(std::make_unique<FramePlayer>(renderer)) {}

Renderer2D::~Renderer2D() {
    DropStretched(true);
    DropPoses(true);
}

namespace {

// A texture's RGBA pixels in the ARGB order of the software renderer's surfaces.
std::vector<uint8_t> ArgbPixels(const Texture& texture) {
    const int tw = texture.Width(), th = texture.Height();
    std::vector<uint8_t> pixels(texture.Pixels().size());
    SDL_ConvertPixels(tw, th, SDL_PIXELFORMAT_RGBA32, texture.Pixels().data(), tw * 4, SDL_PIXELFORMAT_ARGB8888,
                      pixels.data(), tw * 4);
    return pixels;
}

// A w x h software canvas holding a tw x th picture as a texture of its own renderer, sampled
// linearly and drawn without blending, so what it renders is what the game's renderer would blend.
struct OffscreenCanvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* soft = nullptr;
    SDL_Texture* source = nullptr;

    OffscreenCanvas(int w, int h, const std::vector<uint8_t>& argb, int tw, int th) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        soft = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        source = soft ? SDL_CreateTexture(soft, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tw, th) : nullptr;
        if (!source) return;
        SDL_UpdateTexture(source, nullptr, argb.data(), tw * 4);
        SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
    }
    ~OffscreenCanvas() {
        if (source) SDL_DestroyTexture(source);
        if (soft) SDL_DestroyRenderer(soft);
        if (surface) SDL_FreeSurface(surface);
    }
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;
};

}  // namespace

SDL_Texture* Renderer2D::Stretched(const std::shared_ptr<Texture>& texture, const PixelRect& src, int w, int h,
                                   bool staged) {
    for (StretchedPicture& p : _stretched)
        if (p.serial == texture->Serial() && p.src == src && p.w == w && p.h == h && p.staged == staged) {
            p.lastUsed = _frame;
            return p.texture;
        }
    // Stretch on a software renderer of the picture's own size, with the same texture settings,
    // so the pixels are the ones a stretched copy on the target would blend.
    const int tw = texture->Width(), th = texture->Height();
    std::vector<uint8_t> pixels = ArgbPixels(*texture);
    SDL_Rect from{src.x, src.y, src.w, src.h};
    if (staged) {
        // The rectangle alone at the top-left of a cleared picture of the texture's size.
        std::vector<uint8_t> alone(pixels.size(), 0);
        for (int row = 0; row < src.h; ++row)
            std::memcpy(&alone[static_cast<size_t>(row) * tw * 4], &pixels[(static_cast<size_t>(src.y + row) * tw + src.x) * 4],
                        static_cast<size_t>(src.w) * 4);
        pixels.swap(alone);
        from = {0, 0, src.w, src.h};
    }
    SDL_Texture* result = nullptr;
    OffscreenCanvas canvas(w, h, pixels, tw, th);
    SDL_Surface* surface = canvas.surface;
    SDL_Renderer* soft = canvas.soft;
    SDL_Texture* source = canvas.source;
    if (source) {
        const SDL_Rect d{0, 0, w, h};
        if (SDL_RenderCopy(soft, source, &from, &d) == 0) {
            SDL_RenderFlush(soft);
            result = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
            if (result && SDL_UpdateTexture(result, nullptr, surface->pixels, surface->pitch) != 0) {
                SDL_DestroyTexture(result);
                result = nullptr;
            }
        }
    }
    if (result) _stretched.push_back({texture->Serial(), src, w, h, staged, result, _frame});
    return result;
}

void Renderer2D::DropStretched(bool all) {
    // Pictures not shown for two seconds go (a resized window leaves its old sizes behind).
    std::erase_if(_stretched, [&](const StretchedPicture& p) {
        const bool drop = all || p.lastUsed + 120 < _frame;
        if (drop) SDL_DestroyTexture(p.texture);
        return drop;
    });
}

static uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

namespace {
// Rendered poses kept at most, in bytes: a few rocking vessels' worth.
constexpr int64_t MaxPoseBytes = int64_t{96} << 20;
// Poses not drawn for this many frames go.
constexpr uint64_t PoseFrames = 240;
}  // namespace

bool Renderer2D::TryPose(const std::shared_ptr<Texture>& texture, const Vec2 corners[4], const Vec2 uv[4],
                         const Color& color, bool inColor) {
    if (_targetFormat != SDL_PIXELFORMAT_ARGB8888) return false;
    float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[i].x);
        x1 = std::max(x1, corners[i].x);
        y0 = std::min(y0, corners[i].y);
        y1 = std::max(y1, corners[i].y);
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    // One pixel of margin: a triangle may touch the pixels its edges pass through.
    const int ox = static_cast<int>(std::floor(x0)) - 1, oy = static_cast<int>(std::floor(y0)) - 1;
    const int w = static_cast<int>(std::ceil(x1)) + 2 - ox, h = static_cast<int>(std::ceil(y1)) + 2 - oy;
    if (w <= 0 || h <= 0 || int64_t{w} * h > int64_t{4096} * 4096) return false;
    if (PixelRect{ox, oy, w, h}.Intersect(_screen).Empty()) return true;
    const uint8_t rgba[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    PoseKey key{};
    key.serial = texture->Serial();
    for (int i = 0; i < 4; ++i) {
        key.corners[2 * i] = static_cast<int32_t>(std::lround((corners[i].x - static_cast<float>(ox)) * 256.0f));
        key.corners[2 * i + 1] = static_cast<int32_t>(std::lround((corners[i].y - static_cast<float>(oy)) * 256.0f));
        key.uv[2 * i] = uv[i].x;
        key.uv[2 * i + 1] = uv[i].y;
    }
    key.inColor = inColor;
    if (inColor) key.color = uint32_t{rgba[0]} << 24 | uint32_t{rgba[1]} << 16 | uint32_t{rgba[2]} << 8 | rgba[3];
    if (inColor && rgba[3] == 0) return true;
    key.w = w;
    key.h = h;
    uint64_t hash = key.serial * 0x9e3779b97f4a7c15ULL ^ (uint64_t{key.color} << 1) ^ (inColor ? 1u : 0u) ^ (uint64_t(uint32_t(w)) << 40) ^ uint32_t(h);
    for (int i = 0; i < 8; ++i) {
        uint32_t u;
        std::memcpy(&u, &key.uv[i], 4);
        hash = (hash ^ static_cast<uint32_t>(key.corners[i])) * 0x100000001b3ULL;
        hash = (hash ^ u) * 0x100000001b3ULL;
    }
    auto it = _poses.find(hash);
    if (it != _poses.end() && !(it->second.key == key)) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        _poseBytes -= int64_t{it->second.crop.w} * it->second.crop.h * 4;
        _poses.erase(it);
        it = _poses.end();
    }
    if (it == _poses.end()) {
        // The quad alone, unblended on a cleared picture of its box: what a blended draw would lay
        // over the target, ready to be copied there (white, to be tinted by the copy, or in colour).
        const int tw = texture->Width(), th = texture->Height();
        std::vector<uint8_t> pixels = ArgbPixels(*texture);
        SDL_Texture* result = nullptr;
        PixelRect crop{-1, -1, 0, 0};  // in the box; empty: nothing to show
        OffscreenCanvas canvas(w, h, pixels, tw, th);
        SDL_Surface* surface = canvas.surface;
        SDL_Renderer* soft = canvas.soft;
        SDL_Texture* source = canvas.source;
        if (source) {
            float xy[8], st[8];
            for (int i = 0; i < 8; ++i) {
                xy[i] = static_cast<float>(key.corners[i]) / 256.0f;
                st[i] = key.uv[i];
            }
            const SDL_Color c = inColor ? SDL_Color{rgba[0], rgba[1], rgba[2], rgba[3]} : SDL_Color{255, 255, 255, 255};
            const SDL_Color colors[4] = {c, c, c, c};
            const int idx[6] = {0, 1, 2, 0, 2, 3};
            if (SDL_RenderGeometryRaw(soft, source, xy, 8, colors, 4, st, 8, 4, idx, 6, 4) == 0) {
                SDL_RenderFlush(soft);
                // Only the part with something to show: a fully transparent pixel blends to nothing,
                // and the smaller rectangle is what a redraw around the picture has to cover.
                const auto* px = static_cast<const uint8_t*>(surface->pixels);
                int cx0 = w, cy0 = h, cx1 = -1, cy1 = -1;
                for (int y = 0; y < h; ++y) {
                    const auto* row = reinterpret_cast<const uint32_t*>(px + static_cast<size_t>(y) * surface->pitch);
                    for (int x = 0; x < w; ++x)
                        if (row[x] >> 24) {
                            cx0 = std::min(cx0, x);
                            cx1 = std::max(cx1, x);
                            cy0 = std::min(cy0, y);
                            cy1 = std::max(cy1, y);
                        }
                }
                if (cx1 < 0) {
                    crop = {0, 0, 0, 0};
                } else {
                    crop = {cx0, cy0, cx1 - cx0 + 1, cy1 - cy0 + 1};
                    result = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, crop.w, crop.h);
                    if (result && SDL_UpdateTexture(result, nullptr, px + static_cast<size_t>(cy0) * surface->pitch + cx0 * 4,
                                                    surface->pitch) != 0) {
                        SDL_DestroyTexture(result);
                        result = nullptr;
                    }
                }
            }
        }
        const bool nothing = crop.x == 0 && crop.w == 0;  // rendered, and fully transparent
        if (!result && !nothing) return false;
        _poseBytes += int64_t{crop.w} * crop.h * 4;
        it = _poses.emplace(hash, PosePicture{key, result, crop, _nextPoseId++, _frame}).first;
    }
    PosePicture& pose = it->second;
    pose.lastUsed = _frame;
    if (!pose.texture) return true;  // nothing to show
    const PixelRect dst = PixelRect{ox + pose.crop.x, oy + pose.crop.y, pose.crop.w, pose.crop.h};
    Flush();
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Copy;
    cmd.texture = texture;
    cmd.sdl = pose.texture;
    cmd.picture = pose.id;
    cmd.prescaled = true;
    cmd.dst = cmd.bounds = dst;
    cmd.src = {0, 0, dst.w, dst.h};
    if (!inColor) {
        cmd.r = rgba[0];
        cmd.g = rgba[1];
        cmd.b = rgba[2];
        cmd.a = rgba[3];
    }
    cmd.exactUnderClip = true;
    if (_clip) {
        cmd.clipped = true;
        cmd.clip = {static_cast<int>(std::floor(_clip->x)), static_cast<int>(std::floor(_clip->y)),
                    static_cast<int>(std::ceil(_clip->XMax()) - std::floor(_clip->x)),
                    static_cast<int>(std::ceil(_clip->YMax()) - std::floor(_clip->y))};
    }
    _list.Add(std::move(cmd), _screen);
    return true;
}

void Renderer2D::DropPoses(bool all) {
    // Poses not drawn for a while go, and the oldest when they take too much memory.
    auto drop = [&](std::unordered_map<uint64_t, PosePicture>::iterator it) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        _poseBytes -= int64_t{it->second.crop.w} * it->second.crop.h * 4;
        return _poses.erase(it);
    };
    for (auto it = _poses.begin(); it != _poses.end();)
        it = all || it->second.lastUsed + PoseFrames < _frame ? drop(it) : std::next(it);
    if (_poseBytes <= MaxPoseBytes) return;
    std::vector<std::pair<uint64_t, uint64_t>> age;  // last used, hash
    for (const auto& [hash, p] : _poses) age.emplace_back(p.lastUsed, hash);
    std::sort(age.begin(), age.end());
    for (const auto& [used, hash] : age) {
        if (_poseBytes <= MaxPoseBytes) break;
        drop(_poses.find(hash));
    }
}

void Renderer2D::Quad(const std::shared_ptr<Texture>& texture, const Vec2 corners[4], const Vec2 uv[4], const Color& color,
                      Recurs recurs) {
    if (color.a <= 0.0f) return;
    const auto& tex = texture ? texture : WhiteTexture();
    SDL_Texture* t = tex->Upload(_renderer);
    if (!t) return;
    if (recurs == Recurs::PoseAndColor && TryPose(tex, corners, uv, color, true)) return;
    if (TryCopy(tex, t, corners, uv, color)) return;
    if (recurs == Recurs::Pose && TryPose(tex, corners, uv, color, false)) return;
    if (_batch.vertexCount > 0 && _batch.sdl != t) Flush();
    if (_batch.vertexCount == 0) {
        _batch = DrawCommand{};
        _batch.kind = DrawCommand::Kind::Geometry;
        _batch.texture = tex;
        _batch.sdl = t;
        _batch.firstVertex = static_cast<uint32_t>(_list.xy.size() / 2);
        _batch.firstIndex = static_cast<uint32_t>(_list.indices.size());
    }
    // Indices count from the batch's first vertex.
    const int base = static_cast<int>(_list.xy.size() / 2 - _batch.firstVertex);
    const uint8_t c[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    for (int i = 0; i < 4; ++i) {
        _list.xy.push_back(corners[i].x);
        _list.xy.push_back(corners[i].y);
        _list.uv.push_back(uv[i].x);
        _list.uv.push_back(uv[i].y);
        _list.colors.insert(_list.colors.end(), c, c + 4);
        // Triangles may touch the pixels their edges pass through: one pixel of margin.
        const PixelRect p{static_cast<int>(std::floor(corners[i].x)) - 1, static_cast<int>(std::floor(corners[i].y)) - 1, 3, 3};
        _batch.bounds = _batch.bounds.Union(p);
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    for (int i : idx) _list.indices.push_back(base + i);
    _batch.vertexCount += 4;
    _batch.indexCount += 6;
}

// An upright, unflipped quad whose texture rectangle falls on whole texels is a plain copy: the
// software renderer blits those many times faster than it rasterises triangles. An opaque tinted
// copy of white pixels is a solid fill; a blended copy of fully transparent pixels is nothing.
bool Renderer2D::TryCopy(const std::shared_ptr<Texture>& texture, SDL_Texture* t, const Vec2 c[4], const Vec2 uv[4],
                         const Color& color) {
    const int tw = texture->Width(), th = texture->Height();
    auto same = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    if (!same(c[0].x, c[3].x) || !same(c[1].x, c[2].x) || !same(c[0].y, c[1].y) || !same(c[2].y, c[3].y)) return false;
    if (!(c[1].x > c[0].x) || !(c[0].y > c[3].y)) return false;
    if (!same(uv[0].x, uv[3].x) || !same(uv[1].x, uv[2].x) || !same(uv[0].y, uv[1].y) || !same(uv[2].y, uv[3].y)) return false;
    const float sx = uv[3].x * tw, sy = uv[3].y * th, sw = (uv[1].x - uv[3].x) * tw, sh = (uv[1].y - uv[3].y) * th;
    auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
    if (!(sw > 0.5f) || !(sh > 0.5f) || !whole(sx) || !whole(sy) || !whole(sw) || !whole(sh)) return false;
    Flush();
    const PixelRect src{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)), static_cast<int>(std::lround(sw)),
                        static_cast<int>(std::lround(sh))};
    // Edges on whole pixels, rounded alike, so neighbouring slices meet without seams.
    const int x0 = static_cast<int>(std::lround(c[3].x)), x1 = static_cast<int>(std::lround(c[1].x));
    const int y0 = static_cast<int>(std::lround(c[3].y)), y1 = static_cast<int>(std::lround(c[0].y));
    if (x1 <= x0 || y1 <= y0) return true;
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Copy;
    cmd.dst = {x0, y0, x1 - x0, y1 - y0};
    cmd.src = src;
    cmd.r = ToByte(color.r);
    cmd.g = ToByte(color.g);
    cmd.b = ToByte(color.b);
    cmd.a = ToByte(color.a);
    const Texture::Coverage cover = texture->Cover(src.x, src.y, src.w, src.h);
    if (cover.transparent) return true;
    // Opaque pixels drawn opaque need no blending, which the software renderer does slowly.
    cmd.blend = !(color.a >= 1.0f && cover.opaque);
    // A tinted copy of white pixels is a fill of the tint, blended or not: the same bytes, cheaper,
    // and exact under any clip (a clipped stretched copy may cover an edge column differently).
    if (cover.white) {
        cmd.kind = DrawCommand::Kind::Fill;
        cmd.src = {};
        cmd.exactUnderClip = true;
    } else {
        cmd.texture = texture;
        cmd.sdl = t;
        // A clip changes how a stretched copy samples and covers its rectangle, unless it was
        // stretched beforehand.
        cmd.exactUnderClip = src.w == cmd.dst.w && src.h == cmd.dst.h;
    }
    if (_clip) {
        cmd.clipped = true;
        cmd.clip = {static_cast<int>(std::floor(_clip->x)), static_cast<int>(std::floor(_clip->y)),
                    static_cast<int>(std::ceil(_clip->XMax()) - std::floor(_clip->x)),
                    static_cast<int>(std::ceil(_clip->YMax()) - std::floor(_clip->y))};
    }
    if (cmd.kind == DrawCommand::Kind::Copy) {
        // A clip that cuts a stretched copy changes how it is stretched: only whole ones are
        // stretched beforehand.
        const bool whole = !cmd.clipped || cmd.clip.Contains(cmd.dst);
        if (!cmd.exactUnderClip && whole && _targetFormat == SDL_PIXELFORMAT_ARGB8888) {
            // SDL stretches a plain copy straight from the texture, and a blended, tinted or
            // translucent one that lies inside the target from a copy of the rectangle, then blends
            // it one to one with the same colour and alpha.
            const bool plain = !cmd.blend && cmd.r == 255 && cmd.g == 255 && cmd.b == 255 && cmd.a == 255;
            const bool inside = _screen.Contains(cmd.dst);
            SDL_Texture* stretched = Stretched(texture, src, cmd.dst.w, cmd.dst.h, !plain && inside);
            if (stretched) {
                cmd.sdl = stretched;
                cmd.prescaled = true;
                cmd.exactUnderClip = true;
            }
        }
    }
    cmd.bounds = cmd.dst;
    _list.Add(std::move(cmd), _screen);
    return true;
}

void Renderer2D::LocalQuad(const std::shared_ptr<Texture>& texture, const Affine& m, const Rect& r, float u0, float v0,
                           float u1, float v1, const Color& color, Recurs recurs) {
    if (r.w <= 0 || r.h <= 0) return;
    const Vec2 corners[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.XMax(), r.YMax()}),
                             m.Apply({r.x, r.YMax()})};
    const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    Quad(texture, corners, uv, color, recurs);
}

void Renderer2D::SetClip(const std::optional<Rect>& clip) {
    if (clip == _clip) return;
    Flush();
    _clip = clip;
}

void Renderer2D::Flush() {
    if (_batch.vertexCount == 0) return;
    DrawCommand batch = std::move(_batch);
    _batch = DrawCommand{};
    if (_clip) {
        batch.clipped = true;
        batch.clip = {static_cast<int>(std::floor(_clip->x)), static_cast<int>(std::floor(_clip->y)),
                      static_cast<int>(std::ceil(_clip->XMax()) - std::floor(_clip->x)),
                      static_cast<int>(std::ceil(_clip->YMax()) - std::floor(_clip->y))};
    } else {
        batch.clipped = false;
    }
    batch.exactUnderClip = true;
    _list.Add(std::move(batch), _screen);
}

int Renderer2D::DrawCalls() const { return _player->Calls(); }
void Renderer2D::ResetStats() { _player->ResetCalls(); }
int64_t Renderer2D::RedrawnPixels() const { return _player->RedrawnPixels(); }
void Renderer2D::Invalidate() { _player->Invalidate(); }

void Renderer2D::Record(Node& root) {
    DrawNode(root, 1.0f, std::nullopt);
    SetClip(std::nullopt);
    Flush();
}

void Renderer2D::DrawTree(Node& root) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    _screen = {0, 0, w, h};
    _list.Clear();
    Record(root);
    _list.DropCovered();
    _player->PlayOver(_list);
    _list.Clear();
}

void Renderer2D::DrawFrame(const std::vector<Node*>& roots, const Color& clear) {
    ++_frame;
    DropStretched(false);
    DropPoses(false);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    _screen = {0, 0, w, h};
    _list.Clear();
    DrawCommand c;
    c.kind = DrawCommand::Kind::Clear;
    c.r = static_cast<uint8_t>(clear.r * 255 + 0.5f);
    c.g = static_cast<uint8_t>(clear.g * 255 + 0.5f);
    c.b = static_cast<uint8_t>(clear.b * 255 + 0.5f);
    c.a = 255;
    c.blend = false;
    c.dst = c.bounds = _screen;
    c.exactUnderClip = true;
    _list.Add(std::move(c), _screen);
    for (Node* r : roots) Record(*r);
    _list.DropCovered();
    _player->PlayFrame(_list);
}

void Renderer2D::DrawNode(Node& n, float alpha, const std::optional<Rect>& clip) {
    if (!n.ActiveSelf() || n.Destroyed()) return;
    std::optional<Rect> childClip = clip;
    for (const auto& c : n.Components()) {
        if (!c->Enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(c.get())) alpha *= g->alpha;
    }
    if (alpha <= 0.001f) return;
    SetClip(clip);
    for (const auto& c : n.Components()) {
        if (!c->Enabled()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c.get()))
            g->Draw(*this, alpha);
        else if (dynamic_cast<RectMask*>(c.get())) {
            const Rect r = n.ScreenRect();
            childClip = clip ? clip->Intersect(r) : r;
        }
    }
    if (childClip && (childClip->w <= 0 || childClip->h <= 0)) return;
    for (const auto& k : n.Children()) DrawNode(*k, alpha, childClip);
}

bool Graphic::HitTest(Vec2 screen) const {
    const Vec2 p = GetNode().ScreenToLocal(screen);
    return GetNode().LocalRect().Contains(p);
}

void Image::Draw(Renderer2D& r, float alpha) {
    const Node& n = GetNode();
    const Affine m = n.LocalToScreen();
    Rect rect = n.LocalRect();
    const Color col = DrawColor(alpha);
    if (!sprite || !sprite->texture) {
        r.LocalQuad(nullptr, m, rect, 0, 0, 1, 1, col);
        return;
    }
    const Texture& t = *sprite->texture;
    const float tw = static_cast<float>(t.Width()), th = static_cast<float>(t.Height());
    const Rect sr = sprite->rect;
    if (preserveAspect && sr.w > 0 && sr.h > 0) {
        const float aspect = sr.w / sr.h;
        if (rect.w / std::max(rect.h, 1e-6f) > aspect) {
            const float w = rect.h * aspect;
            rect = {rect.x + (rect.w - w) * 0.5f, rect.y, w, rect.h};
        } else {
            const float h = rect.w / aspect;
            rect = {rect.x, rect.y + (rect.h - h) * 0.5f, rect.w, h};
        }
    }
    const float u0 = sr.x / tw, v0 = sr.y / th, u1 = sr.XMax() / tw, v1 = sr.YMax() / th;
    if (!sliced || sprite->border <= 0) {
        const auto recurs = cacheColors  ? Renderer2D::Recurs::PoseAndColor
                            : cachePoses ? Renderer2D::Recurs::Pose
                                         : Renderer2D::Recurs::No;
        r.LocalQuad(sprite->texture, m, rect, u0, v0, u1, v1, col, recurs);
        return;
    }
    // Nine slices: corners keep their size (shrunk together when the rectangle is smaller than
    // two borders), edges stretch one way, the centre both ways.
    const float bPx = static_cast<float>(sprite->border);
    float b = bPx * 100.0f / sprite->pixelsPerUnit;
    const float bx = std::min(b, rect.w * 0.5f), by = std::min(b, rect.h * 0.5f);
    const float xs[4] = {rect.x, rect.x + bx, rect.XMax() - bx, rect.XMax()};
    const float ys[4] = {rect.YMax(), rect.YMax() - by, rect.y + by, rect.y};  // top to bottom
    const float us[4] = {u0, u0 + bPx / tw, u1 - bPx / tw, u1};
    const float vs[4] = {v0, v0 + bPx / th, v1 - bPx / th, v1};
    for (int row = 0; row < 3; ++row)
        for (int col2 = 0; col2 < 3; ++col2) {
            const Rect q{xs[col2], ys[row + 1], xs[col2 + 1] - xs[col2], ys[row] - ys[row + 1]};
            r.LocalQuad(sprite->texture, m, q, us[col2], vs[row], us[col2 + 1], vs[row + 1], col);
        }
}

void RawImage::Draw(Renderer2D& r, float alpha) {
    const Node& n = GetNode();
    const Affine m = n.LocalToScreen();
    const Rect rect = n.LocalRect();
    const Color col = DrawColor(alpha);
    const float u0 = uvRect.x, u1 = uvRect.XMax(), vb = uvRect.y, vt = uvRect.YMax();
    if (!texture || !texture->Repeat() || (u0 >= 0 && u1 <= 1 && vb >= 0 && vt <= 1)) {
        auto cl = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        r.LocalQuad(texture, m, rect, cl(u0), 1 - cl(vt), cl(u1), 1 - cl(vb), col);
        return;
    }
    // Tiled: one quad per whole repetition of the texture that the uv rectangle touches.
    const float du = u1 - u0, dv = vt - vb;
    if (du <= 0 || dv <= 0) return;
    const int i0 = static_cast<int>(std::floor(u0)), i1 = static_cast<int>(std::ceil(u1));
    const int j0 = static_cast<int>(std::floor(vb)), j1 = static_cast<int>(std::ceil(vt));
    if ((i1 - i0) * (j1 - j0) > 4096) return;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            const float a0 = std::max(u0, static_cast<float>(i)), a1 = std::min(u1, static_cast<float>(i + 1));
            const float b0 = std::max(vb, static_cast<float>(j)), b1 = std::min(vt, static_cast<float>(j + 1));
            const Rect q{rect.x + (a0 - u0) / du * rect.w, rect.y + (b0 - vb) / dv * rect.h, (a1 - a0) / du * rect.w,
                         (b1 - b0) / dv * rect.h};
            r.LocalQuad(texture, m, q, a0 - i, 1 - (b1 - j), a1 - i, 1 - (b0 - j), col);
        }
}

}  // namespace keelwright
