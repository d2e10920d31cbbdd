/*
 * Turns strings into textured quads with SDL_ttf. A Font keeps one open face per pixel size and
 * bold flag, and Text picks a face for its on-screen scale, breaks its string into lines and
 * remembers that layout until an input changes. Draw fetches a white texture for each non-empty
 * line from a cache shared by all Text objects and tints it with the element's colour. Fonts are
 * measured in screen pixels, so results in local units are divided by the scale. TrimCache has to
 * be called with the advancing frame number, because it both sets the clock that stamps cache
 * entries and evicts old ones.
 */
#include "engine/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/Log.h"

namespace keelwright {

namespace {

bool EnsureTtf() {
    // The static runs the initialisation once and keeps its outcome, so a failure is logged once
    // and not retried.
    static bool ok = [] {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        Log::Error(std::string("[Text] TTF_Init failed: ") + TTF_GetError());
        return false;
    }();
    return ok;
}

std::string FindFamily(const char* family, bool bold) {
    std::string path;
#ifdef __EMSCRIPTEN__
    // The browser build carries its fonts in its packed files, under the system's own names.
    if (std::string(family) == "DejaVu Sans")
        path = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return path;
#else
    if (!FcInit()) return path;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions have to precede FcFontMatch, which expects a pattern already completed by
    // the configuration and the defaults.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* file = nullptr;
        FcChar8* got = nullptr;
        // Only the family asked for: fontconfig falls back to anything otherwise.
        if (FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch &&
            std::string(reinterpret_cast<char*>(got)) == family &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<char*>(file);
        // The strings read from match belong to it, so path has to be copied out before this call.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    FcFini();  // the lookup is done once per face; keep nothing of fontconfig around
    return path;
#endif
}

// The texture may be null: a line that failed to render is remembered as well, so it is not
// attempted again on each frame.
struct CachedLine {
    std::shared_ptr<Texture> texture;
    uint64_t lastUsed = 0;
};

std::unordered_map<std::string, CachedLine>& LineCache() {
    static std::unordered_map<std::string, CachedLine> cache;
    return cache;
}
uint64_t g_frame = 0;

std::shared_ptr<Texture> RenderLine(TTF_Font* face, const std::string& line) {
    std::string key;
    key.reserve(line.size() + 24);
    // The face address stands for size and boldness, so the same words at 16 and 32 pixels get
    // separate entries.
    key.append(std::to_string(reinterpret_cast<uintptr_t>(face))).push_back('|');
    key += line;
    auto& cache = LineCache();
    auto it = cache.find(key);
    if (it != cache.end()) {
        it->second.lastUsed = g_frame;
        return it->second.texture;
    }
    std::shared_ptr<Texture> tex;
    // Rendered in white so that the colour can be applied when the quad is drawn; one texture then
    // serves every tint and alpha.
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(face, line.c_str(), SDL_Color{255, 255, 255, 255})) {
        if (SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0)) {
            std::vector<uint8_t> px(static_cast<size_t>(rgba->w) * rgba->h * 4);
            SDL_LockSurface(rgba);
            // SDL may pad surface rows, so pitch can exceed w * 4, while Texture::FromPixels
            // accepts only a tightly packed buffer. Rows are therefore copied one at a time.
            for (int y = 0; y < rgba->h; ++y)
                std::memcpy(px.data() + static_cast<size_t>(y) * rgba->w * 4,
                            static_cast<uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                            static_cast<size_t>(rgba->w) * 4);
            SDL_UnlockSurface(rgba);
            tex = Texture::FromPixels(rgba->w, rgba->h, std::move(px), false, "text");
            SDL_FreeSurface(rgba);
        }
        SDL_FreeSurface(s);
    }
    cache[key] = {tex, g_frame};
    return tex;
}

int MeasureWidth(TTF_Font* face, const std::string& s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(face, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

}  // namespace

std::shared_ptr<Font> Font::FromFile(const std::string& path) {
    if (!EnsureTtf()) return nullptr;
    // Opening at 16 pixels proves that the file is a usable font; the face is then kept as the
    // first entry instead of being closed.
    TTF_Font* probe = TTF_OpenFont(path.c_str(), 16);
    if (!probe) {
        Log::Warning("[Text] cannot open font " + std::string(path) + ": " + TTF_GetError());
        return nullptr;
    }
    std::shared_ptr<Font> f(new Font());
    f->_path = path;
    f->_name = path;
    f->_faces.push_back({16, false, probe});
    return f;
}

std::shared_ptr<Font> Font::FromBytes(std::vector<uint8_t> bytes, std::string name) {
    if (!EnsureTtf() || bytes.empty()) return nullptr;
    // SDL reads from this memory without copying it, so the buffer has to outlive the face. Moving
    // the vector into _bytes below hands over the same buffer, and _bytes must not be altered
    // while faces are open. The argument 1 lets the face close the stream itself.
    TTF_Font* probe = TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, 16);
    if (!probe) {
        Log::Warning("[Text] cannot read font " + std::string(name) + ": " + TTF_GetError());
        return nullptr;
    }
    std::shared_ptr<Font> f(new Font());
    f->_bytes = std::move(bytes);
    f->_name = std::move(name);
    f->_faces.push_back({16, false, probe});
    return f;
}

std::shared_ptr<Font> Font::DefaultRegular() {
    static std::shared_ptr<Font> f = [] {
        const std::string path = FindFamily("DejaVu Sans", false);
        if (path.empty()) Log::Warning("[Text] DejaVu Sans not found");
        return path.empty() ? nullptr : FromFile(path);
    }();
    return f;
}

std::shared_ptr<Font> Font::DefaultBold() {
    static std::shared_ptr<Font> f = [] {
        const std::string path = FindFamily("DejaVu Sans", true);
        auto bold = path.empty() ? nullptr : FromFile(path);
        // Without a bold file the regular face is returned, and Resolve leaves synthesizeBold
        // false, so bold text then looks regular.
        return bold ? bold : DefaultRegular();
    }();
    return f;
}

std::shared_ptr<Font> Font::Resolve(const std::shared_ptr<Font>& font, FontStyle style, bool& synthesizeBold) {
    const bool bold = style == FontStyle::Bold || style == FontStyle::BoldItalic;
    synthesizeBold = false;
    if (!font) return bold ? DefaultBold() : DefaultRegular();
    // A caller's font is a single typeface, so its bold is produced by SDL_ttf's style bit in At.
    synthesizeBold = bold;
    return font;
}

Font::~Font() {
    // After TTF_Quit the faces can no longer be closed, which matters for fonts held in statics
    // until exit. Otherwise they close here, before _bytes is released.
    if (!TTF_WasInit()) return;
    for (auto& f : _faces) TTF_CloseFont(f.font);
}

TTF_Font* Font::At(int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 1, 1000);
    for (auto& f : _faces)
        if (f.size == pixelSize && f.bold == bold) return f.font;
    // An empty _path marks a font made from bytes. A failed open is not stored, so the next
    // request for that size tries again.
    TTF_Font* face = _path.empty()
                         ? TTF_OpenFontRW(SDL_RWFromConstMem(_bytes.data(), static_cast<int>(_bytes.size())), 1, pixelSize)
                         : TTF_OpenFont(_path.c_str(), pixelSize);
    if (!face) return nullptr;
    if (bold) TTF_SetFontStyle(face, TTF_STYLE_BOLD);
    _faces.push_back({pixelSize, bold, face});
    return face;
}

// Splits at newlines first, then fills each paragraph greedily. Empty text gives one empty line,
// and a trailing newline adds an empty last line. With no face nothing can be measured, so
// paragraphs stay whole.
std::vector<std::string> BreakLines(TTF_Font* face, const std::string& text, float maxWidth, bool wrap) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (!wrap || !face || MeasureWidth(face, para) <= maxWidth) {
            lines.push_back(std::move(para));
        } else {
            std::string current;
            size_t i = 0;
            // The <= admits one more pass when the paragraph ends in a space, yielding an empty
            // last word. With a limit of 100, if "aaa bbb" measures 70 and "aaa bbb ccc" 110, the
            // lines are "aaa bbb" and "ccc".
            while (i <= para.size()) {
                size_t sp = para.find(' ', i);
                if (sp == std::string::npos) sp = para.size();
                const std::string word = para.substr(i, sp - i);
                if (current.empty()) {
                    current = word;
                } else {
                    std::string candidate = current + " " + word;
                    if (MeasureWidth(face, candidate) > maxWidth) {
                        lines.push_back(std::move(current));
                        current = word;
                    } else {
                        current = std::move(candidate);
                    }
                }
                i = sp + 1;
            }
            lines.push_back(std::move(current));
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

float Text::PixelsPerUnit() const {
    const Node& n = GetNode();
    const Node* root = &n;
    while (root->Parent()) root = root->Parent();
    if (root == &n) return 1.0f;
    const Affine m = n.LocalToScreen();
    // Using a and b together keeps the scale right under rotation. Callers divide by the result,
    // so a collapsed node yields 1 instead of nearly 0.
    const float s = std::sqrt(m.a * m.a + m.b * m.b);
    return s > 1e-4f ? s : 1.0f;
}

// The returned reference points to the single stored layout, which the next call with other inputs
// overwrites.
const Text::Layout& Text::MakeLayout(float scale) const {
    const int pixelSize = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    bool synth = false;
    auto f = Font::Resolve(font, fontStyle, synth);
    TTF_Font* face = f ? f->At(pixelSize, synth) : nullptr;
    const float width = GetNode().LocalRect().w * scale;
    const bool wrap = horizontalOverflow == Overflow::Wrap;
    // Scale is compared besides pixelSize because two scales can round to the same size, yet
    // callers divide by _layout.scale. The initial pixelSize of 0 cannot match, as computed sizes
    // start at 1, so the first call builds the layout.
    if (face == _layout.face && pixelSize == _layout.pixelSize && scale == _layout.scale && width == _layoutWidth &&
        wrap == _layoutWrap && _text == _layoutText)
        return _layout;
    _layout.scale = scale;
    _layout.pixelSize = pixelSize;
    _layout.face = face;
    // The extra half pixel absorbs rounding between whole-pixel measurements and a fractional
    // width: a line of 101 still fits in 100.6.
    _layout.lines = BreakLines(face, _text, width + 0.5f, wrap);
    _layoutText = _text;
    _layoutWidth = width;
    _layoutWrap = wrap;
    return _layout;
}

float Text::PreferredWidthPixels(const std::string& content) const {
    bool synth = false;
    auto f = Font::Resolve(font, fontStyle, synth);
    const int px = std::max(1, static_cast<int>(std::lround(fontSize * PixelsPerUnit())));
    TTF_Font* face = f ? f->At(px, synth) : nullptr;
    return face ? static_cast<float>(MeasureWidth(face, content)) : 0.0f;
}

std::vector<std::string> Text::Lines() const { return MakeLayout(PixelsPerUnit()).lines; }

float Text::PreferredWidth() const {
    const Layout& l = MakeLayout(PixelsPerUnit());
    int w = 0;
    if (l.face)
        for (const auto& line : l.lines) w = std::max(w, MeasureWidth(l.face, line));
    return static_cast<float>(w) / l.scale;
}

float Text::PreferredHeight() const {
    const Layout& l = MakeLayout(PixelsPerUnit());
    if (!l.face || l.lines.empty()) return 0;
    const float skip = TTF_FontLineSkip(l.face) * lineSpacing;
    // The last line adds its full height, not a skip. Three lines with skip 30 and height 28 take
    // 88 pixels, or 44 units at scale 2.
    return (skip * static_cast<float>(l.lines.size() - 1) + static_cast<float>(TTF_FontHeight(l.face))) / l.scale;
}

void Text::Draw(Renderer2D& r, float alpha) {
    if (_text.empty()) return;
    const Color col = DrawColor(alpha);
    if (col.a <= 0) return;
    const float scale = PixelsPerUnit();
    const Layout& l = MakeLayout(scale);
    if (!l.face) return;
    const Node& n = GetNode();
    const Rect rect = n.LocalRect();
    const Affine m = n.LocalToScreen();
    const float skip = TTF_FontLineSkip(l.face) * lineSpacing / scale;
    const float lineH = static_cast<float>(TTF_FontHeight(l.face)) / scale;
    const float blockH = skip * static_cast<float>(l.lines.size() - 1) + lineH;
    const int a = static_cast<int>(alignment);
    // The anchors are numbered row by row: LowerCenter is 7, giving row 2 and column 1. For a rect
    // from 0 to 100 and a block 40 high, top becomes 100, 70 or 40 for rows 0, 1 and 2.
    const int row = a / 3, column = a % 3;
    float top = rect.YMax();  // y up
    if (row == 1) top = rect.y + rect.h * 0.5f + blockH * 0.5f;
    if (row == 2) top = rect.y + blockH;
    const bool axisAligned = std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f;
    for (size_t i = 0; i < l.lines.size(); ++i) {
        const auto& line = l.lines[i];
        // Nothing is drawn, but i still advances, so a blank line keeps its vertical space.
        if (line.empty()) continue;
        auto tex = RenderLine(l.face, line);
        if (!tex) continue;
        const float w = static_cast<float>(tex->Width()) / scale, h = static_cast<float>(tex->Height()) / scale;
        float x = rect.x;
        if (column == 1) x = rect.x + (rect.w - w) * 0.5f;
        if (column == 2) x = rect.XMax() - w;
        const float y = top - skip * static_cast<float>(i);
        if (axisAligned) {
            // Whole screen pixels keep glyphs sharp.
            Vec2 tl = m.Apply({x, y});
            tl = {std::round(tl.x), std::round(tl.y)};
            const float pw = static_cast<float>(tex->Width()), ph = static_cast<float>(tex->Height());
            // Screen y grows downwards here, so adding ph gives the lower edge. The quad uses the
            // texture's own pixel size, mapping one texel to one screen pixel, and the uv entries
            // follow the same corner order.
            const Vec2 corners[4] = {{tl.x, tl.y + ph}, {tl.x + pw, tl.y + ph}, {tl.x + pw, tl.y}, tl};
            const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            r.Quad(tex, corners, uv, col);
        } else {
            r.LocalQuad(tex, m, {x, y - h, w, h}, 0, 0, 1, 1, col);
        }
    }
}

void Text::TrimCache(uint64_t frame) {
    // Set before the early return, because RenderLine stamps entries with it on every frame.
    g_frame = frame;
    if (frame % 120 != 0) return;
    auto& cache = LineCache();
    for (auto it = cache.begin(); it != cache.end();)
        it = frame - it->second.lastUsed > 600 ? cache.erase(it) : std::next(it);
}

size_t Text::CacheSize() { return LineCache().size(); }

}  // namespace keelwright
