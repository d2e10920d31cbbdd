#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/Geometry.h"
#include "engine/DrawList.h"
#include "engine/Node.h"
#include "engine/Texture.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace keelwright {

// Turns the node tree into renderer calls: upright quads on whole texels become copies (solid ones
// fills), the rest textured triangles batched by texture, one clip rectangle at a time. A frame is
// recorded first and then played by a FramePlayer, which redraws only what changed.
class Renderer2D {
public:
    explicit Renderer2D(SDL_Renderer* renderer);
    ~Renderer2D();
    Renderer2D(const Renderer2D&) = delete;
    Renderer2D& operator=(const Renderer2D&) = delete;

    SDL_Renderer* Sdl() const { return _renderer; }
    // A quad: four screen corners (bottom-left, bottom-right, top-right, top-left of the picture)
    // with their texture coordinates (0..1, v from the top).
    // How a quad whose look recurs is drawn on the software renderer (see Image::cachePoses).
    enum class Recurs : uint8_t {
        No,
        Pose,          // a tilted quad: a copy of its shape rendered once, tinted as it is copied
        PoseAndColor,  // any quad: a copy of its shape rendered once in its colour
    };
    void Quad(const std::shared_ptr<Texture>& texture, const Vec2 corners[4], const Vec2 uv[4], const Color& color,
              Recurs recurs = Recurs::No);
    // A quad of the local rectangle `r` of a node mapped by `m`, sampling `uv` (u0, v0 top-left; u1, v1).
    void LocalQuad(const std::shared_ptr<Texture>& texture, const Affine& m, const Rect& r, float u0, float v0, float u1,
                   float v1, const Color& color, Recurs recurs = Recurs::No);
    void SetClip(const std::optional<Rect>& clip);
    // Closes the open triangle batch.
    void Flush();
    int DrawCalls() const;
    void ResetStats();
    // Pixels the last frame redrew.
    int64_t RedrawnPixels() const;

    // Draws the active subtree of `root` in sibling order over what is on the target.
    void DrawTree(Node& root);
    // The whole frame: the clear colour, then every root; on the software renderer only the pixels
    // whose drawing changed since the last frame are redrawn.
    void DrawFrame(const std::vector<Node*>& roots, const Color& clear);
    // The next DrawFrame draws everything (the target's pixels were changed behind its back).
    void Invalidate();
    // The pixel format of the software renderer's target (0 when unknown or accelerated). On an
    // ARGB8888 target, opaque stretched pictures are stretched once and then copied one to one.
    void SetTargetFormat(uint32_t format) { _targetFormat = format; }

private:
    void Record(Node& root);
    void DrawNode(Node& n, float alpha, const std::optional<Rect>& clip);
    bool TryCopy(const std::shared_ptr<Texture>& texture, SDL_Texture* t, const Vec2 corners[4], const Vec2 uv[4],
                 const Color& color);
    PixelRect Screen() const;
    // The picture `src` of `texture` stretched to w × h exactly as the renderer stretches it, or nullptr.
    // `staged`: the way SDL stretches for a blended or tinted copy that lies inside the target,
    // from a copy of the rectangle on its own.
    SDL_Texture* Stretched(const std::shared_ptr<Texture>& texture, const PixelRect& src, int w, int h, bool staged);
    void DropStretched(bool all);
    // A quad as a copy of its rendered pose (in its colour when `inColor`); false when it must be
    // drawn as triangles.
    bool TryPose(const std::shared_ptr<Texture>& texture, const Vec2 corners[4], const Vec2 uv[4], const Color& color,
                 bool inColor);
    void DropPoses(bool all);

    SDL_Renderer* _renderer;
    std::unique_ptr<FramePlayer> _player;
    DrawList _list;
    DrawCommand _batch;  // the open triangle batch (vertexCount 0: none)
    std::optional<Rect> _clip;
    PixelRect _screen;
    uint32_t _targetFormat = 0;
    uint64_t _frame = 0;
    struct StretchedPicture {
        uint64_t serial;
        PixelRect src;
        int w, h;
        bool staged;
        SDL_Texture* texture;
        uint64_t lastUsed;
    };
    std::vector<StretchedPicture> _stretched;
    // Rendered poses: the corners relative to the picture's top-left pixel, in 1/256 pixel.
    struct PoseKey {
        uint64_t serial;
        int32_t corners[8];
        float uv[8];
        bool inColor;    // the colour is baked in; otherwise the copy tints it
        uint32_t color;  // RGBA bytes, when baked in
        int w, h;
        bool operator==(const PoseKey&) const = default;
    };
    struct PosePicture {
        PoseKey key;
        SDL_Texture* texture;  // nullptr: the pose shows nothing
        PixelRect crop;        // the part of its box it shows
        uint64_t id;
        uint64_t lastUsed;
    };
    std::unordered_map<uint64_t, PosePicture> _poses;  // by a hash of the key
    int64_t _poseBytes = 0;
    uint64_t _nextPoseId = 1;
};

// Something that draws a node's rectangle and may catch the pointer.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    // Multiplied into the colour; buttons set it for their states.
    Color stateTint = Color::White();

    // Draws with the accumulated group opacity.
    virtual void Draw(Renderer2D& r, float alpha) = 0;
    // True when the screen point falls on this graphic (its rectangle by default).
    virtual bool HitTest(Vec2 screen) const;
    Color DrawColor(float alpha) const {
        Color c = color * stateTint;
        c.a *= alpha;
        return c;
    }
};

// A sprite drawn over the rectangle: simple, nine-sliced, or kept to its aspect ratio.
class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    bool sliced = false;
    bool preserveAspect = false;
    // Its tilted poses recur (rotations on a grid of angles, positions on whole pixels): each is
    // rendered once and then copied, which the software renderer does many times faster.
    bool cachePoses = false;
    // Its poses and colours recur together: each is rendered once in its colour and copied
    // untinted, which the software renderer blends fastest.
    bool cacheColors = false;
    void Draw(Renderer2D& r, float alpha) override;
};

// A texture drawn over the rectangle with a uv rectangle (x, y, w, h; v from the bottom, tiled
// beyond 0..1 for repeating textures).
class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
    void Draw(Renderer2D& r, float alpha) override;
};

// Group opacity; when it does not block raycasts (or is not interactable) its subtree takes no pointer input.
class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Clips drawing and hit tests of its descendants to its rectangle.
class RectMask : public Component {};

// Pixels of a fallback one-pixel white texture, for graphics without a picture.
std::shared_ptr<Texture> WhiteTexture();

}  // namespace keelwright
