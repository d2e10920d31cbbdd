#pragma once

#include <memory>
#include <string>

#include "engine/Text.h"

namespace keelwright {

// A text element that translates every text it is given, and shows Hebrew in the Hebrew font,
// broken into lines before it is reordered into visual order.
class LocalizedLabel : public Text {
public:
    // False for the players' own texts (names, codes): shown as given, still in right-to-left order.
    bool translate = true;

    // Assigning translates and lays out; GetText() returns what is displayed.
    void SetText(std::string value) override;
    // Breaks text into lines that fit the label's width (words are never split).
    std::string Wrap(const std::string& content) const;

    // The Hebrew fonts from the packed resources, loaded on first use; nullptr when absent.
    static std::shared_ptr<Font> HebrewFont();
    static std::shared_ptr<Font> HebrewBold();

private:
    std::shared_ptr<Font> _initialFont;
    FontStyle _initialStyle = FontStyle::Normal;
    float _initialLineSpacing = 1.0f;
    bool _fontKnown = false;
};

}  // namespace keelwright
