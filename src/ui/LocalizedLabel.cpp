/*
 * Turns the text given to a label into what is displayed: translate, choose a font, break lines,
 * then put each line in drawing order. SetText runs these steps and calls Wrap for right-to-left
 * text when wrapping is on. The order matters, because wrapping measures with the chosen font and
 * reordering needs finished lines.
 */
#include "ui/LocalizedLabel.h"

#include "engine/Resources.h"
#include "ui/Locale.h"

namespace keelwright {

namespace {
std::shared_ptr<Font> LoadFont(const char* name) {
    auto bytes = Resources::ReadBytes(std::string(Locale::Assets) + name);
    return bytes ? Font::FromBytes(std::move(*bytes), name) : nullptr;
}

// Loaded once per resource folder (a test may point the loader elsewhere), misses included.
struct CachedFont {
    std::filesystem::path root;
    bool loaded = false;
    std::shared_ptr<Font> font;
    // The name is used only when loading, so one object can serve one font; HebrewFont and
    // HebrewBold each keep their own.
    const std::shared_ptr<Font>& Get(const char* name) {
        const std::filesystem::path now = Resources::Root();
        if (!loaded || now != root) {
            root = now;
            loaded = true;
            font = LoadFont(name);
        }
        return font;
    }
};
}  // namespace

std::shared_ptr<Font> LocalizedLabel::HebrewFont() {
    static CachedFont f;
    return f.Get("Heebo-Medium");
}

std::shared_ptr<Font> LocalizedLabel::HebrewBold() {
    static CachedFont f;
    return f.Get("Heebo-Bold");
}

void LocalizedLabel::SetText(std::string value) {
    // The look is captured on the first call, before Hebrew replaces it. A font, style or line
    // spacing set after that is overwritten by the next call.
    if (!_fontKnown) {
        _initialFont = font;
        _initialStyle = fontStyle;
        _initialLineSpacing = lineSpacing;
        _fontKnown = true;
    }
    std::string translated = translate ? Locale::Translate(value) : std::move(value);
    if (Locale::RightToLeft(translated)) {
        // The captured style is tested because an earlier Hebrew text has already set fontStyle to
        // Normal.
        const bool bold = _initialStyle == FontStyle::Bold || _initialStyle == FontStyle::BoldItalic;
        if (auto hebrew = bold ? HebrewBold() : HebrewFont()) {
            font = hebrew;
            fontStyle = FontStyle::Normal;
        } else {
            font = _initialFont;
            fontStyle = _initialStyle;
        }
        lineSpacing = 1.08f;
        if (horizontalOverflow == Overflow::Wrap) translated = Wrap(translated);
        std::string out;
        size_t start = 0;
        while (true) {
            const size_t nl = translated.find('\n', start);
            out += Locale::VisualLine(translated.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos) break;
            out.push_back('\n');
            start = nl + 1;
        }
        translated = std::move(out);
    } else {
        font = _initialFont;
        fontStyle = _initialStyle;
        lineSpacing = _initialLineSpacing;
    }
    Text::SetText(std::move(translated));
}

// Fills lines greedily; a word wider than the label gets a line of its own. With a width of 300
// and 2 pixels per unit the limit is 600 pixels, so a word that would bring the line to 610 starts
// the next one.
std::string LocalizedLabel::Wrap(const std::string& content) const {
    const float width = GetNode().LocalRect().w;
    if (width <= 0) return content;
    if (PreferredWidthPixels("M") <= 0) return content;  // no font
    const float limit = width * PixelsPerUnit();
    std::string out;
    size_t start = 0;
    // A flag, not a test for empty output, so that a blank first line still gets its newline.
    bool firstLine = true;
    auto finish = [&](const std::string& line) {
        if (!firstLine) out.push_back('\n');
        out += line;
        firstLine = false;
    };
    while (true) {
        const size_t nl = content.find('\n', start);
        const std::string para = content.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::string current;
        bool started = false;
        size_t i = 0;
        while (i <= para.size()) {
            size_t sp = para.find(' ', i);
            if (sp == std::string::npos) sp = para.size();
            const std::string word = para.substr(i, sp - i);
            if (!started) {
                current = word;
                started = true;
            } else {
                std::string candidate = current + " " + word;
                if (PreferredWidthPixels(candidate) > limit) {
                    finish(current);
                    current = word;
                } else {
                    current = std::move(candidate);
                }
            }
            i = sp + 1;
        }
        finish(current);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace keelwright
