#include "assetsgen/AssetResources.h"

#include <string>

#include "assetsgen/ArtInputs.h"
#include "assetsgen/BattleArt.h"
#include "assetsgen/MediaFiles.h"
#include "core/Json.h"
#include "core/JsonParse.h"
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
    return Sprite::FromTexture(std::move(texture), std::max(border, 0), name);
}

ClipPtr LoadClip(const std::string& name) {
    const auto path = Resources::Locate(name);
    if (!path) return nullptr;
    return LoadWav(*path, name);
}

template <class E>
std::optional<E> EnumField(const Json& j) {
    if (j.is_string()) return EnumParse<E>(j.get<std::string>());
    if (j.is_number_integer()) {
        const auto v = j.get<int64_t>();
        if (v >= 0 && v < EnumCount<E>()) return static_cast<E>(v);
    }
    return std::nullopt;
}

std::string TextField(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::unique_ptr<ArtPack> ParseArtPack(std::string_view text) {
    try {
        const ParsedJson parsed = ParseJson(text);
        if (!parsed) {
            Log::Warning("[Art] bad art pack: " + parsed.error);
            return nullptr;
        }
        const Json& j = parsed.value;
        auto pack = std::make_unique<ArtPack>();
        const auto entries = j.find("entries");
        if (entries == j.end() || !entries->is_array()) {
            Log::Warning("[Art] art pack has no entries");
            return pack;
        }
        for (const Json& e : *entries) {
            if (!e.is_object()) continue;
            const std::string key = TextField(e, "key");
            const std::string sprite = TextField(e, "sprite");
            if (key.empty() || sprite.empty()) continue;
            const auto border = e.find("border");
            const int b = border != e.end() && border->is_number_integer() ? border->get<int>() : 0;
            pack->entries.push_back({key, LoadSprite(sprite, b)});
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
        const Json& j = parsed.value;
        auto pack = std::make_unique<AudioPack>();
        if (const auto sfx = j.find("sfx"); sfx != j.end() && sfx->is_array())
            for (const Json& e : *sfx) {
                if (!e.is_object() || !e.contains("sfx")) continue;
                const auto value = EnumField<Sfx>(e["sfx"]);
                const std::string clip = TextField(e, "clip");
                if (!value || clip.empty()) continue;
                pack->sfx.push_back({*value, LoadClip(clip)});
            }
        if (const auto music = j.find("music"); music != j.end() && music->is_array())
            for (const Json& e : *music) {
                if (!e.is_object() || !e.contains("track")) continue;
                const auto value = EnumField<MusicTrack>(e["track"]);
                const std::string clip = TextField(e, "clip");
                if (!value || clip.empty()) continue;
                pack->music.push_back({*value, LoadClip(clip)});
            }
        return pack;
    } catch (const std::exception& ex) {
        Log::Warning(std::string("[Audio] bad audio pack: ") + ex.what());
        return nullptr;
    }
}

void InstallAssetResources() {
    ArtPack::SetLoader([]() -> std::unique_ptr<ArtPack> {
        const auto text = Resources::ReadText("KeelWright/ArtPack");
        return text ? ParseArtPack(*text) : nullptr;
    });
    BattleArt::SetLoader([](const std::string& name) { return Resources::LoadTexture(name); });
    PictureResolver::SetLoader([](const Picture& picture) { return LoadSprite(picture, 0); });
    AudioPack::SetLoader([]() -> std::unique_ptr<AudioPack> {
        const auto text = Resources::ReadText("KeelWright/AudioPack");
        return text ? ParseAudioPack(*text) : nullptr;
    });
    AudioService::SetMusicLoader([](const std::string& name) { return LoadClip(name); });
}

}  // namespace keelwright
