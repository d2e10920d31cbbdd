/*
 * Renders the game's art and sounds, saves them as separate media files and builds one web page
 * that lists them. WriteGallery goes through the content section by section and passes each result
 * to a single Writer. The Writer saves a media file at once but keeps the page's HTML in memory
 * until the end. A failed file sets a flag and the run goes on, so Finish must come last: it
 * writes the page and reports whether anything went wrong on the way.
 */
#include "assetsgen/Gallery.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "content/DefaultContent.h"
#include "assetsgen/ArtPaint.h"
#include "assetsgen/MediaFiles.h"
#include "assetsgen/ProceduralAudio.h"
#include "assetsgen/SpriteFactory.h"

namespace keelwright {

namespace {

// Works byte by byte, so a character of several bytes turns into several underscores, and "a b"
// and "a_b" both become "a_b". Such clashes are left for UniqueFile to settle.
std::string SafeName(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        out += plain ? c : '_';
    }
    return out;
}

// Makes text fit both between tags and inside a double-quoted attribute; the title attribute in
// Image is why the quote is replaced too. Each input character is looked at once, so the
// ampersands added here are not escaped again.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Gathers the page and the names already taken for one output directory, which must exist before
// the first file is saved. Use one Writer per gallery, since the unique names, the counts and the
// failure flag all live in it.
class Writer {
public:
    explicit Writer(std::filesystem::path dir) : _dir(std::move(dir)) {}

    // Closes the row that is still open, then starts a new one. The first call closes the bare div
    // that Finish puts after the page title, and Finish closes the last row, so the tags balance.
    void Section(const std::string& title) { _html << "</div>\n<h2>" << Escape(title) << "</h2>\n<div class=row>\n"; }

    void Image(const SpritePtr& sprite, const std::string& caption, const std::string& fileStem) {
        // A missing or empty sprite gets no figure but makes the whole gallery count as failed,
        // while the remaining pictures are still written.
        if (!sprite || !sprite->texture || sprite->texture->Pixels().empty()) {
            _failed = true;
            return;
        }
        const Texture& t = *sprite->texture;
        // A picture that two sections share (the skinless ship is the default skin's) is written once.
        auto [written, isNew] = _pictureFiles.try_emplace(sprite.get());
        // The map is keyed by the sprite's address, not its pixels. A sprite seen before gets
        // another figure with its own caption that points at the first file, and the picture count
        // stays as it was.
        if (isNew) {
            written->second = UniqueFile(fileStem, ".png");
            if (!SavePng(CpuImage(t.Width(), t.Height(), t.Pixels()), _dir / written->second)) {
                _failed = true;
                return;
            }
            ++images;
        }
        const std::string& file = written->second;
        const int w = t.Width(), h = t.Height();
        _html << "<figure><img src=\"" << file << "\" width=" << w << " height=" << h << " title=\""
              << Escape(sprite->name) << "\"><figcaption>" << Escape(caption) << "<br><small>" << w << "×" << h
              << "</small></figcaption></figure>\n";
    }
    // A picture painted straight into a file (no sprite of the game shows it).
    void Picture(const CpuImage& image, const std::string& caption, const std::string& fileStem) {
        // The name is taken before the image is checked, so a picture that fails still uses up its
        // name.
        const std::string file = UniqueFile(fileStem, ".png");
        if (image.Empty() || !SavePng(image, _dir / file)) {
            _failed = true;
            return;
        }
        ++images;
        _html << "<figure><img src=\"" << file << "\" width=" << image.Width() << " height=" << image.Height()
              << "><figcaption>" << Escape(caption) << "</figcaption></figure>\n";
    }
    // The placeholder texts keep a null sprite from being dereferenced here; the call it forwards
    // to then records the failure.
    void Image(const SpritePtr& sprite) { Image(sprite, sprite ? sprite->name : "?", sprite ? sprite->name : "missing"); }

    // Unlike a missing sprite, a null clip is skipped without marking the gallery as failed. The
    // clip's name serves as both file stem and caption.
    void Sound(const ClipPtr& clip) {
        if (!clip) return;
        const std::string file = UniqueFile(clip->name, ".wav");
        if (!SaveWav(*clip, _dir / file)) {
            _failed = true;
            return;
        }
        ++sounds;
        char length[32];
        std::snprintf(length, sizeof length, "%.3f s", double(clip->Length()));
        _html << "<figure class=snd><audio controls preload=none src=\"" << file << "\"></audio><figcaption>"
              << Escape(clip->name) << "<br><small>" << length << ", " << clip->samples.size()
              << " samples</small></figcaption></figure>\n";
    }

    // Writes the page even when some files failed, so what did succeed can still be looked at. The
    // result is true only if the page stream is good and no earlier call set the failure flag.
    bool Finish() {
        std::ofstream f(_dir / "index.html");
        f << "<!doctype html>\n<html><head><meta charset=utf-8><title>KeelWright gallery</title><style>"
             "body{font-family:sans-serif;background:#1b2430;color:#dde}"
             "h2{margin:24px 8px 4px}.row{display:flex;flex-wrap:wrap;align-items:flex-end}"
             "figure{margin:6px;padding:6px;background:#263241;border-radius:6px;text-align:center}"
             "figure img{background:repeating-conic-gradient(#8a96a3 0 25%,#b8c2cc 0 50%) 50%/16px 16px}"
             "figcaption{font-size:12px;margin-top:4px}small{color:#9ab}"
             "</style></head><body><h1>KeelWright generated art and sound</h1>\n<div>\n"
          << _html.str() << "</div>\n<p>" << images << " pictures, " << sounds << " sounds.</p></body></html>\n";
        return bool(f) && !_failed;
    }

    int images = 0;
    int sounds = 0;

private:
    // A file name no other file of this gallery has, even on a file system that ignores case:
    // a repeated stem gets "-2", "-3", ...
    std::string UniqueFile(const std::string& stem, const std::string& extension) {
        const std::string base = SafeName(stem);
        std::string file = base + extension;
        // The insert both tests and reserves the name. With "rock.png" taken, the stem "Rock"
        // gives "Rock.png", which folds to the same key, so the loop moves on to "Rock-2.png". The
        // number is added to the base each time, so a third one ends in "-3", not "-2-3".
        for (int n = 2; !_usedNames.insert(Folded(file)).second; ++n) file = base + "-" + std::to_string(n) + extension;
        return file;
    }
    static std::string Folded(std::string name) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char above 127 may be.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    std::filesystem::path _dir;
    // Holds the case-folded names; the files themselves keep the case of their stem.
    std::set<std::string> _usedNames;
    std::map<const Sprite*, std::string> _pictureFiles;
    std::ostringstream _html;
    // Once set it is never cleared, so one failure anywhere decides the final result.
    bool _failed = false;
};

}  // namespace

CpuImage AppIcon(int size) { return paint::Render(size, size, paint::PaintAppIcon); }

// Gives up early only when the directory cannot be had. Later failures still leave a page and the
// counts of what was written, with ok false.
GalleryReport WriteGallery(const std::filesystem::path& dir) {
    GalleryReport report;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // create_directories reports no error for a directory that is already there, and the second
    // test makes sure that the path really is a directory. The reason is added to the message only
    // when the system gave one.
    if (ec || !std::filesystem::is_directory(dir)) {
        report.error = "cannot create " + dir.string() + (ec ? ": " + ec.message() : "");
        return report;
    }
    Writer w(dir);
    const ContentCatalog catalog = DefaultContent::Build();

    w.Section("Shapes");
    for (const SpritePtr& s : {SpriteFactory::White(), SpriteFactory::RoundRect(), SpriteFactory::RoundRectOutline(),
                               SpriteFactory::Circle(), SpriteFactory::SoftCircle(), SpriteFactory::Ring(),
                               SpriteFactory::Star(), SpriteFactory::Spark(), SpriteFactory::Diamond()})
        w.Image(s);
    w.Image(SpriteFactory::Gradient({0.1f, 0.5f, 0.9f, 1.0f}, {0.02f, 0.1f, 0.2f, 1.0f}), "gradient (sample)",
            "gradient_sample");
    // Called for the entry it leaves in the cache, which the next line fetches by key. The order
    // matters, because at() throws when the key is missing.
    SpriteFactory::WaveTexture();
    w.Image(SpriteFactory::Cache().at("ui.waves"));

    w.Section("Application icon");
    w.Picture(AppIcon(AppIconSize), "application icon", "keelwright.icon");

    w.Section("Icons");
    for (IconId id : EnumValues<IconId>()) w.Image(SpriteFactory::Icon(id));

    w.Section("Card art");
    for (CardId id : EnumValues<CardId>()) w.Image(SpriteFactory::CardArt(id), "card " + EnumText(id), "cardart." + EnumText(id));

    w.Section("Effects");
    w.Image(SpriteFactory::Flame());
    w.Image(SpriteFactory::StrikePlane());

    // Pairs a ship kind with the length it is drawn at. The same list serves the skinless section
    // and all the skins, so the sections can be compared ship by ship.
    static constexpr std::pair<ShipKind, int> Fleet[] = {
        {ShipKind::Patrol, 2},   {ShipKind::Gunboat, 2},    {ShipKind::Submarine, 3},   {ShipKind::Destroyer, 3},
        {ShipKind::Pirate, 3},   {ShipKind::Cruiser, 4},    {ShipKind::Battleship, 5},  {ShipKind::Dreadnought, 6}};
    w.Section("Ships (no skin)");
    // A null skin asks for the skinless look.
    for (const auto& [kind, length] : Fleet) w.Image(SpriteFactory::Ship(nullptr, kind, length));
    for (const auto& skin : catalog.skins) {
        w.Section("Ships: " + skin->displayName);
        for (const auto& [kind, length] : Fleet) w.Image(SpriteFactory::Ship(skin.get(), kind, length));
    }

    w.Section("Rocks");
    for (ArenaTheme theme : EnumValues<ArenaTheme>())
        for (int variant = 0; variant < 3; ++variant) w.Image(SpriteFactory::Rock(theme, variant));

    w.Section("Islands");
    for (ArenaTheme theme : EnumValues<ArenaTheme>()) w.Image(SpriteFactory::Island(theme));

    w.Section("Chests");
    // The stem is built from the chest's id and state, the caption from its display name, so
    // renaming a chest on screen does not rename its files.
    for (const auto& chest : catalog.chests)
        for (bool open : {false, true})
            w.Image(SpriteFactory::Chest(chest->tint, open), chest->displayName + (open ? " open" : " closed"),
                    "chest." + chest->id + (open ? ".open" : ".closed"));

    w.Section("Emotes");
    for (EmoteFace face : EnumValues<EmoteFace>()) w.Image(SpriteFactory::Emote(face));

    w.Section("Arena backdrops");
    for (const auto& arena : catalog.arenas)
        w.Image(SpriteFactory::ArenaBackdrop(*arena), arena->displayName, "arena." + arena->id);

    w.Section("Sound effects");
    // The baseline set: standard style in the Lagoon arena. The next two sections change one of
    // these two settings at a time and skip the baseline value, so no sound is listed twice.
    for (Sfx sfx : EnumValues<Sfx>()) w.Sound(ProceduralAudio::Generate(sfx, FxStyle::Standard, ArenaTheme::Lagoon));
    w.Section("Combat sounds by skin style");
    for (Sfx sfx : {Sfx::Launch, Sfx::ArmorHit, Sfx::Explosion, Sfx::Sunk, Sfx::MineBlast, Sfx::StrikeFlyby,
                    Sfx::OceanIgnition, Sfx::Typhoon})
        for (FxStyle style : EnumValues<FxStyle>())
            if (style != FxStyle::Standard) w.Sound(ProceduralAudio::Generate(sfx, style, ArenaTheme::Lagoon));
    w.Section("Splashes by arena");
    for (ArenaTheme theme : EnumValues<ArenaTheme>())
        if (theme != ArenaTheme::Lagoon) w.Sound(ProceduralAudio::Generate(Sfx::Splash, FxStyle::Standard, theme));
    w.Section("Music");
    // The tracks are named one by one; MusicTrack::None has no clip, as GenerateMusic returns null
    // for it.
    for (MusicTrack track : {MusicTrack::Menu, MusicTrack::Battle, MusicTrack::Campaign})
        w.Sound(ProceduralAudio::GenerateMusic(track));

    report.images = w.images;
    report.sounds = w.sounds;
    // Must follow the last Section, Image and Sound call, since anything added later would not
    // reach the page.
    report.ok = w.Finish();
    if (!report.ok) report.error = "some files could not be written (see the log)";
    return report;
}

}  // namespace keelwright
