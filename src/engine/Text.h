#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Graphics.h"

typedef struct _TTF_Font TTF_Font;

namespace keelwright {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

// A typeface from a file or from bytes, opened at each pixel size on demand.
class Font {
public:
    static std::shared_ptr<Font> FromFile(const std::string& path);
    static std::shared_ptr<Font> FromBytes(std::vector<uint8_t> bytes, std::string name);
    // DejaVu Sans found through fontconfig by family name; nullptr when absent.
    static std::shared_ptr<Font> DefaultRegular();
    static std::shared_ptr<Font> DefaultBold();
    // The face to use for a style: the default family has a real bold face.
    static std::shared_ptr<Font> Resolve(const std::shared_ptr<Font>& font, FontStyle style, bool& synthesizeBold);

    ~Font();
    const std::string& Name() const { return _name; }
    // The face at this pixel size with this style bit set, or nullptr.
    TTF_Font* At(int pixelSize, bool bold);

private:
    Font() = default;
    std::string _name;
    std::string _path;
    std::vector<uint8_t> _bytes;
    struct Face {
        int size;
        bool bold;
        TTF_Font* font;
    };
    std::vector<Face> _faces;
};

// A text element: size in design pixels, style, colour, one of nine anchors, wrapping to the width or
// horizontal overflow, line spacing. Drawn from rendered line textures that are cached by content.
class Text : public Graphic {
public:
    enum class Overflow { Wrap, Overflow };

    Text() { raycastTarget = false; }

    virtual void SetText(std::string value) { _text = std::move(value); }
    const std::string& GetText() const { return _text; }

    std::shared_ptr<Font> font;  // nullptr: the default family
    float fontSize = 24.0f;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    Overflow horizontalOverflow = Overflow::Wrap;
    bool verticalOverflow = true;
    float lineSpacing = 1.0f;

    // Screen pixels per local unit at the node's current place (1 before it is placed on a screen).
    float PixelsPerUnit() const;
    // Width of one line of `content` in screen pixels, measured exactly as lines are broken.
    float PreferredWidthPixels(const std::string& content) const;
    // Width of the widest line of the current text, in local units.
    float PreferredWidth() const;
    float PreferredHeight() const;
    // The lines as they are drawn (after wrapping).
    std::vector<std::string> Lines() const;

    void Draw(Renderer2D& r, float alpha) override;

    // Drops rendered lines not drawn for a while (the engine calls it once a frame).
    static void TrimCache(uint64_t frame);
    static size_t CacheSize();

private:
    struct Layout {
        TTF_Font* face = nullptr;
        int pixelSize = 0;
        float scale = 1;
        std::vector<std::string> lines;
    };
    const Layout& MakeLayout(float scale) const;

    std::string _text;
    // The last layout and what it was made from: most frames draw the same text at the same size.
    mutable Layout _layout;
    mutable std::string _layoutText;
    mutable float _layoutWidth = -1;
    mutable bool _layoutWrap = false;
};

// Breaks text into lines no wider than `maxWidth` pixels with `face`, at spaces; explicit line
// breaks are kept and a single word wider than the line keeps a line of its own.
std::vector<std::string> BreakLines(TTF_Font* face, const std::string& text, float maxWidth, bool wrap);

}  // namespace keelwright
