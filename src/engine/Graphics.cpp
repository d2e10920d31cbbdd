#include "engine/Graphics.h"

#include <SDL.h>

#include <cmath>

namespace keelwright {

std::shared_ptr<Texture> WhiteTexture() {
    static std::shared_ptr<Texture> white = Texture::FromPixels(1, 1, {255, 255, 255, 255}, false, "engine.white");
    return white;
}

Renderer2D::Renderer2D(SDL_Renderer* renderer) : _renderer(renderer) {}

Renderer2D::~Renderer2D() = default;

static uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void Renderer2D::Quad(const std::shared_ptr<Texture>& texture, const Vec2 corners[4], const Vec2 uv[4], const Color& color) {
    if (color.a <= 0.0f) return;
    const auto& tex = texture ? texture : WhiteTexture();
    SDL_Texture* t = tex->Upload(_renderer);
    if (!t) return;
    if (TryCopy(*tex, t, corners, uv, color)) return;
    if (t != _batchTexture) {
        Flush();
        _batchTexture = t;
    }
    const int base = static_cast<int>(_xy.size() / 2);
    const uint8_t c[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    for (int i = 0; i < 4; ++i) {
        _xy.push_back(corners[i].x);
        _xy.push_back(corners[i].y);
        _uv.push_back(uv[i].x);
        _uv.push_back(uv[i].y);
        _colors.insert(_colors.end(), c, c + 4);
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    for (int i : idx) _indices.push_back(base + i);
}

// An upright, unflipped quad whose texture rectangle falls on whole texels is a plain copy: the
// software renderer blits those many times faster than it rasterises triangles.
bool Renderer2D::TryCopy(Texture& texture, SDL_Texture* t, const Vec2 c[4], const Vec2 uv[4], const Color& color) {
    const int tw = texture.Width(), th = texture.Height();
    auto same = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    if (!same(c[0].x, c[3].x) || !same(c[1].x, c[2].x) || !same(c[0].y, c[1].y) || !same(c[2].y, c[3].y)) return false;
    if (!(c[1].x > c[0].x) || !(c[0].y > c[3].y)) return false;
    if (!same(uv[0].x, uv[3].x) || !same(uv[1].x, uv[2].x) || !same(uv[0].y, uv[1].y) || !same(uv[2].y, uv[3].y)) return false;
    const float sx = uv[3].x * tw, sy = uv[3].y * th, sw = (uv[1].x - uv[3].x) * tw, sh = (uv[1].y - uv[3].y) * th;
    auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
    if (!(sw > 0.5f) || !(sh > 0.5f) || !whole(sx) || !whole(sy) || !whole(sw) || !whole(sh)) return false;
    Flush();
    const SDL_Rect src{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)), static_cast<int>(std::lround(sw)),
                       static_cast<int>(std::lround(sh))};
    // Edges on whole pixels, rounded alike, so neighbouring slices meet without seams.
    const int x0 = static_cast<int>(std::lround(c[3].x)), x1 = static_cast<int>(std::lround(c[1].x));
    const int y0 = static_cast<int>(std::lround(c[3].y)), y1 = static_cast<int>(std::lround(c[0].y));
    if (x1 <= x0 || y1 <= y0) return true;
    const SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    SDL_SetTextureColorMod(t, ToByte(color.r), ToByte(color.g), ToByte(color.b));
    SDL_SetTextureAlphaMod(t, ToByte(color.a));
    // Opaque pixels drawn opaque need no blending, which the software renderer does slowly.
    const bool opaque = color.a >= 1.0f && texture.Opaque(src.x, src.y, src.w, src.h);
    SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(_renderer, t, &src, &dst);
    ++_drawCalls;
    return true;
}

void Renderer2D::LocalQuad(const std::shared_ptr<Texture>& texture, const Affine& m, const Rect& r, float u0, float v0,
                           float u1, float v1, const Color& color) {
    if (r.w <= 0 || r.h <= 0) return;
    const Vec2 corners[4] = {m.Apply({r.x, r.y}), m.Apply({r.XMax(), r.y}), m.Apply({r.XMax(), r.YMax()}),
                             m.Apply({r.x, r.YMax()})};
    const Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    Quad(texture, corners, uv, color);
}

void Renderer2D::SetClip(const std::optional<Rect>& clip) {
    if (clip == _clip) return;
    Flush();
    _clip = clip;
    if (clip) {
        const SDL_Rect r{static_cast<int>(std::floor(clip->x)), static_cast<int>(std::floor(clip->y)),
                         static_cast<int>(std::ceil(clip->XMax()) - std::floor(clip->x)),
                         static_cast<int>(std::ceil(clip->YMax()) - std::floor(clip->y))};
        SDL_RenderSetClipRect(_renderer, &r);
    } else {
        SDL_RenderSetClipRect(_renderer, nullptr);
    }
}

void Renderer2D::Flush() {
    if (!_indices.empty() && _batchTexture) {
        SDL_SetTextureColorMod(_batchTexture, 255, 255, 255);
        SDL_SetTextureAlphaMod(_batchTexture, 255);
        SDL_SetTextureBlendMode(_batchTexture, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometryRaw(_renderer, _batchTexture, _xy.data(), 8, reinterpret_cast<const SDL_Color*>(_colors.data()), 4,
                              _uv.data(), 8, static_cast<int>(_xy.size() / 2), _indices.data(),
                              static_cast<int>(_indices.size()), 4);
        ++_drawCalls;
    }
    _xy.clear();
    _uv.clear();
    _colors.clear();
    _indices.clear();
}

void Renderer2D::DrawTree(Node& root) {
    DrawNode(root, 1.0f, std::nullopt);
    SetClip(std::nullopt);
    Flush();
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
        r.LocalQuad(sprite->texture, m, rect, u0, v0, u1, v1, col);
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
