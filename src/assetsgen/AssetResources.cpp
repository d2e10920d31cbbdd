/*
 * Turns the JSON text of an art or audio pack into a pack whose sprites and clips are loaded while
 * parsing. Both parsers return null when the text cannot be parsed or an exception is caught, and
 * otherwise a pack, which may be empty. A resource that cannot be found does not drop its entry:
 * the entry is kept with a null sprite or clip, so code that reads a pack must check for null.
 */
#include "assetsgen/AssetResources.h"

#include <optional>
#include <string>
#include <utility>

#include "assetsgen/MediaFiles.h"
#include "core/Json.h"
#include "core/JsonParse.h"
#include "core/JsonReader.h"
#include "core/Log.h"
#include "engine/Resources.h"

namespace keelwright {

namespace {

SpritePtr LoadSprite(const std::string& name, int border) {
    TexturePtr texture = Resources::LoadTexture(name);
    if (!texture) {
        Log::Warning("[Art] missing picture " + name);
        return nullptr;
    }
    // A negative border is raised to 0, so -4 in the pack acts like a picture without a border.
    return Sprite::FromTexture(std::move(texture), std::max(border, 0), name);
}

ClipPtr LoadClip(const std::string& name) {
    const auto path = Resources::Locate(name);
    // Unlike a missing picture, a missing sound is not logged here; the null clip lets
    // AudioPack::Get pass over the entry.
    if (!path) return nullptr;
    return LoadWav(*path, name);
}

constexpr auto Lenient = JsonReader::Mode::Lenient;

// One sound or track of the audio pack: the enumeration under `key` (a number or a member name)
// and a clip name; entries missing either are skipped.
template <class E>
std::optional<std::pair<E, std::string>> ReadClipEntry(const Json& entry, const char* key) {
    JsonReader r(entry, Lenient);
    E value{};
    std::string clip;
    const Json* v = r.Find(key);
    // The zero-initialised value must not leave this function unless EnumValue accepted the entry,
    // or a bad name would pass for the enumerator with value 0.
    if (!v || !r.EnumValue(*v, key, value)) return std::nullopt;
    r.Str("clip", clip);
    if (clip.empty()) return std::nullopt;
    return std::pair{value, clip};
}

}  // namespace

std::unique_ptr<ArtPack> ParseArtPack(std::string_view text) {
    try {
        const ParsedJson parsed = ParseJson(text);
        if (!parsed) {
            Log::Warning("[Art] bad art pack: " + parsed.error);
            return nullptr;
        }
        auto pack = std::make_unique<ArtPack>();
        JsonReader root(parsed.value, Lenient);
        const Json* entries = root.List("entries");
        if (!entries) {
            Log::Warning("[Art] art pack has no entries");
            // A valid text without "entries" gives an empty pack, not null as for a text that
            // fails to parse.
            return pack;
        }
        for (const Json& e : *entries) {
            std::string key, sprite;
            int32_t border = 0;
            JsonReader(e, Lenient).Str("key", key).Str("sprite", sprite).Int("border", border, 0);
            if (key.empty() || sprite.empty()) continue;
            pack->entries.push_back({key, LoadSprite(sprite, border)});
        }
        return pack;
    } catch (const std::exception& ex) {
        Log::Warning(std::string("[Art] bad art pack: ") + ex.what());
        return nullptr;
    }
}

std::unique_ptr<AudioPack> ParseAudioPack(std::string_view text) {
    try {
        const ParsedJson parsed = ParseJson(text);
        if (!parsed) {
            Log::Warning("[Audio] bad audio pack: " + parsed.error);
            return nullptr;
        }
        auto pack = std::make_unique<AudioPack>();
        JsonReader root(parsed.value, Lenient);
        // Both lists are optional: a pack with only "music" leaves the effects empty, and each
        // effect then falls back to synthesis.
        if (const Json* sfx = root.List("sfx"))
            for (const Json& e : *sfx)
                if (const auto entry = ReadClipEntry<Sfx>(e, "sfx"))
                    pack->sfx.push_back({entry->first, LoadClip(entry->second)});
        if (const Json* music = root.List("music"))
            for (const Json& e : *music)
                if (const auto entry = ReadClipEntry<MusicTrack>(e, "track"))
                    pack->music.push_back({entry->first, LoadClip(entry->second)});
        return pack;
    } catch (const std::exception& ex) {
        Log::Warning(std::string("[Audio] bad audio pack: ") + ex.what());
        return nullptr;
    }
}

}  // namespace keelwright
