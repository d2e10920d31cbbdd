#include "ui/Locale.h"

#include <fribidi.h>
#include <re2/re2.h>

#include <memory>

#include "core/Log.h"
#include "core/ServiceRegistry.h"

namespace keelwright {

namespace {

// A table's patterns come from a file: RE2 matches in time linear in the text whatever the pattern
// (no backtracking on nested quantifiers) and refuses repeat counts over 1000 when compiling.
struct Pattern {
    std::unique_ptr<RE2> expression;
    std::string replacement;
};

}  // namespace

// The table and where the language lives, owned by the installed services.
struct LocaleState {
    bool loaded = false;
    bool missingTable = false;  // found missing, not yet reported to the player
    std::unordered_map<std::string, std::string> hebrew;  // folded key → value
    // Keys as written: two entries that differ only in case ("Pirate fleet", "Pirate Fleet") each
    // keep their own value; the folded map serves the texts written in another case.
    std::unordered_map<std::string, std::string> asWritten;
    std::vector<Pattern> patterns;  // in table order
    Locale::Backend backend;
    std::unordered_map<std::string, std::string> memoryPreferences;
};

namespace {

LocaleState& S() { return ServiceRegistry::Ensure(ServiceRegistry::Current().locale); }

// Keys compare without regard to case: ASCII letters fold here; other characters compare as they are.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Decodes one UTF-8 code point at i (advancing i); malformed bytes come back as themselves.
char32_t Next(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) extra = 0;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    i = j;
    return cp;
}

bool IsHebrew(char32_t cp) { return cp >= 0x0590 && cp <= 0x05FF; }

}  // namespace

void Locale::SetBackend(Backend backend) { S().backend = std::move(backend); }

bool Locale::Hebrew() {
    std::optional<std::string> v;
    if (S().backend.getPreference) {
        v = S().backend.getPreference(Preference);
    } else if (auto it = S().memoryPreferences.find(std::string(Preference)); it != S().memoryPreferences.end()) {
        v = it->second;
    }
    return !v || *v == "he";
}

void Locale::SetLanguage(bool hebrew) {
    const std::string value = hebrew ? "he" : "en";
    if (S().backend.setPreferenceAndSave)
        S().backend.setPreferenceAndSave(Preference, value);
    else
        S().memoryPreferences[std::string(Preference)] = value;
}

void Locale::Unload() {
    S().loaded = false;
    S().missingTable = false;
    S().hebrew.clear();
    S().asWritten.clear();
    S().patterns.clear();
}

void Locale::Load() {
    if (S().loaded) return;
    S().loaded = true;
    S().hebrew.clear();
    S().asWritten.clear();
    S().patterns.clear();
    if (!S().backend.readTable) return;
    if (auto table = S().backend.readTable()) {
        Parse(*table);
        return;
    }
    S().missingTable = true;
    Log::Warning("[Locale] the Hebrew table is missing: every text stays in English");
}

bool Locale::TakeMissingTable() { return std::exchange(S().missingTable, false); }

void Locale::Parse(const std::string& table) {
    size_t start = 0;
    while (start <= table.size()) {
        size_t nl = table.find('\n', start);
        if (nl == std::string::npos) nl = table.size();
        std::string line = table.substr(start, nl - start);
        start = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || line[0] == '#') continue;
        const std::string key = line.substr(0, tab);
        std::string value = line.substr(tab + 1);
        if (key[0] == '~') {
            RE2::Options options;
            options.set_case_sensitive(false);
            options.set_log_errors(false);
            auto expression = std::make_unique<RE2>(key.substr(1), options);
            if (expression->ok())
                S().patterns.push_back({std::move(expression), std::move(value)});
            else
                Log::Warning("[Locale] bad pattern \"" + key + "\": " + expression->error());
        } else {
            S().hebrew[Fold(key)] = value;
            S().asWritten[key] = std::move(value);
        }
        if (nl == table.size()) break;
    }
}

std::optional<std::string> Locale::Exact(const std::string& text) {
    if (auto same = S().asWritten.find(text); same != S().asWritten.end()) return same->second;
    auto it = S().hebrew.find(Fold(text));
    if (it == S().hebrew.end()) return std::nullopt;
    return it->second;
}

static std::string ExpandTemplate(const std::string& replacement, const std::vector<re2::StringPiece>& m,
                                  const std::function<std::optional<std::string>(const std::string&)>& exact) {
    std::string out;
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' && replacement[i + 1] <= '9') {
            size_t j = i + 1;
            size_t n = 0;
            while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9' && n < 100000) {
                n = n * 10 + static_cast<size_t>(replacement[j] - '0');
                ++j;
            }
            if (n < m.size()) {
                const std::string group = m[n].data() ? std::string(m[n].data(), m[n].size()) : std::string();
                auto t = group.empty() ? std::nullopt : exact(group);
                out += t ? *t : group;
                i = j - 1;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string Locale::TranslateLoaded(const std::string& text) {
    if (text.empty()) return text;
    if (auto exact = Exact(text)) return *exact;
    if (text.find('\n') != std::string::npos) {
        std::string out;
        size_t start = 0;
        while (true) {
            const size_t nl = text.find('\n', start);
            out += TranslateLoaded(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos) break;
            out.push_back('\n');
            start = nl + 1;
        }
        return out;
    }
    // The first pattern that matches replaces each of its matches, left to right.
    for (const auto& p : S().patterns) {
        const RE2& re = *p.expression;
        std::vector<re2::StringPiece> groups(static_cast<size_t>(re.NumberOfCapturingGroups()) + 1);
        const int count = static_cast<int>(groups.size());
        std::string out;
        bool matched = false;
        size_t pos = 0;
        while (pos <= text.size() && re.Match(text, pos, text.size(), RE2::UNANCHORED, groups.data(), count)) {
            matched = true;
            const size_t begin = static_cast<size_t>(groups[0].data() - text.data());
            const size_t end = begin + groups[0].size();
            out.append(text, pos, begin - pos);
            out += ExpandTemplate(p.replacement, groups, [](const std::string& g) { return Exact(g); });
            pos = end;
            if (end == begin) {
                // An empty match: keep the next character (all of its UTF-8 bytes) and look on after it.
                if (pos < text.size()) out.push_back(text[pos++]);
                while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
                    out.push_back(text[pos++]);
                if (end == text.size()) break;
            }
        }
        if (!matched) continue;
        if (pos < text.size()) out.append(text, pos, std::string::npos);
        return out;
    }
    return text;
}

std::string Locale::Translate(const std::string& text) {
    if (text.empty() || !Hebrew()) return text;
    Load();
    return TranslateLoaded(text);
}

bool Locale::RightToLeft(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (IsHebrew(Next(text, i))) return true;
    return false;
}

std::string Locale::VisualLine(const std::string& line) {
    if (!RightToLeft(line)) return line;
    // GNU FriBidi runs the Unicode bidirectional algorithm on a right-to-left paragraph: numbers and
    // Latin runs keep their order, brackets mirror, and combining marks stay after their letters.
    std::vector<FriBidiChar> logical(line.size() + 1);
    const FriBidiStrIndex length = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, line.data(),
                                                              static_cast<FriBidiStrIndex>(line.size()), logical.data());
    if (length <= 0) return line;
    logical.resize(static_cast<size_t>(length));
    std::vector<FriBidiCharType> types(logical.size());
    std::vector<FriBidiBracketType> brackets(logical.size());
    std::vector<FriBidiLevel> levels(logical.size());
    fribidi_get_bidi_types(logical.data(), length, types.data());
    fribidi_get_bracket_types(logical.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0)
        return line;
    std::vector<FriBidiChar> visual = logical;
    fribidi_shape_mirroring(levels.data(), length, visual.data());
    if (fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), length, 0, direction, levels.data(), visual.data(),
                             nullptr) == 0)
        return line;
    // Each code point needs at most four bytes; the converter ends the output with a zero.
    std::string out(visual.size() * 4 + 1, '\0');
    const FriBidiStrIndex bytes = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, visual.data(), length, out.data());
    out.resize(static_cast<size_t>(bytes));
    return out;
}

}  // namespace keelwright
