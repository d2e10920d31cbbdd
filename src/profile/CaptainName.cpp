#include "profile/CaptainName.h"

#include <algorithm>
#include <vector>

#include "core/EventBus.h"
#include "profile/SaveService.h"

namespace keelwright {

namespace {

// Decodes one well-formed UTF-8 code point at i; false (and i past the bad byte) for malformed input.
bool Decode(std::string_view s, size_t& i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    }
    if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07, min = 0x10000;
    else {
        ++i;
        return false;
    }
    if (i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (byte(i + static_cast<size_t>(k)) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool Space(char32_t cp) { return cp == ' ' || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A); }

// Characters that would break a line, hide text or reorder the text around the name: controls,
// direction marks, embeddings, overrides and isolates, and invisible format characters and fillers.
// Letters of every script and combining marks stay.
bool Dropped(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)               // C0, DEL, C1
           || cp == 0x00AD                                       // soft hyphen
           || cp == 0x034F                                       // combining grapheme joiner
           || cp == 0x061C                                       // Arabic letter mark
           || cp == 0x115F || cp == 0x1160 || cp == 0x3164 || cp == 0xFFA0  // Hangul fillers
           || cp == 0x17B4 || cp == 0x17B5                       // Khmer invisible vowels
           || (cp >= 0x180B && cp <= 0x180F)                     // Mongolian selectors and separator
           || (cp >= 0x200B && cp <= 0x200F)                     // zero widths, joiners, direction marks
           || (cp >= 0x2028 && cp <= 0x202E)                     // separators, embeddings, overrides
           || (cp >= 0x2060 && cp <= 0x206F)                     // word joiner, invisible operators, isolates
           || cp == 0xFEFF                                       // zero-width no-break space
           || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE  // noncharacters
           || (cp >= 0xFFF0 && cp <= 0xFFFB)                     // interlinear annotation
           || (cp >= 0x1BCA0 && cp <= 0x1BCA3)                   // shorthand format controls
           || (cp >= 0x1D173 && cp <= 0x1D17A)                   // musical format controls
           || (cp >= 0xE0000 && cp <= 0xE0FFF);                  // tags and their variation selectors
}

}  // namespace

std::string CaptainName::Clean(std::string_view typed) { return Clean(typed, MaxLength, Default); }

std::string CaptainName::Clean(std::string_view typed, size_t maxLength, std::string_view fallback) {
    std::vector<char32_t> kept;
    for (size_t i = 0; i < typed.size();) {
        char32_t cp = 0;
        if (!Decode(typed, i, cp)) continue;
        if (cp == '\t' || cp == '\n' || cp == '\r') cp = ' ';
        else if (Dropped(cp)) continue;
        kept.push_back(cp);
    }
    size_t begin = 0, end = kept.size();
    while (begin < end && Space(kept[begin])) ++begin;
    end = std::min(end, begin + maxLength);
    while (end > begin && Space(kept[end - 1])) --end;
    if (begin == end) return std::string(fallback);
    std::string out;
    for (size_t i = begin; i < end; ++i) Encode(kept[i], out);
    return out;
}

std::string CaptainName::Rename(std::string_view typed) {
    std::string name = Clean(typed);
    SaveService::Data().playerName = name;
    SaveService::Save();
    EventBus::Publish(ProfileChangedEvent{});
    return name;
}

}  // namespace keelwright
