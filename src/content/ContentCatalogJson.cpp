/*
 * Converts the content catalogue to JSON and back. Writing goes through one function per record
 * type; reading mirrors it, with a Reader that wraps a JSON object and knows its path. The first
 * bad field throws a BadField carrying that path, which unwinds the nested readers up to TryRead
 * and becomes an error message there. The result is built in a local catalogue and handed over
 * only when all lists have been read. A new field needs its key in both the writer and the reader,
 * spelled the same.
 */
#include "content/ContentCatalogJson.h"

#include <limits>
#include <stdexcept>

#include "core/JsonParse.h"
#include "core/JsonReader.h"

namespace keelwright {

namespace {

// ---- writing ----

Json ColorJson(const Color& c) { return Json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }

// Enumerations are written as numbers throughout, so reordering the members of CardId changes what
// an already saved catalogue means.
Json CardJson(const CardDef& d) {
    return Json{{"id", static_cast<int>(d.id)},     {"displayName", d.displayName},
                {"description", d.description},    {"rarity", static_cast<int>(d.rarity)},
                {"accent", ColorJson(d.accent)},   {"iconOverride", d.iconOverride},
                {"coinPrice", d.coinPrice},        {"startsUnlocked", d.startsUnlocked}};
}

Json SkinJson(const ShipSkinDef& d) {
    // One entry per slot, empty ones included, because the reader assigns sprites by position.
    Json sprites = Json::array();
    for (const auto& s : d.customShipSprites) sprites.push_back(s);
    return Json{{"id", d.id},
                {"displayName", d.displayName},
                {"description", d.description},
                {"rarity", static_cast<int>(d.rarity)},
                {"currency", static_cast<int>(d.currency)},
                {"price", d.price},
                {"defaultOwned", d.defaultOwned},
                {"style", static_cast<int>(d.style)},
                {"fx", static_cast<int>(d.fx)},
                {"hull", ColorJson(d.hull)},
                {"deck", ColorJson(d.deck)},
                {"accent", ColorJson(d.accent)},
                {"glow", ColorJson(d.glow)},
                {"customShipSprites", sprites}};
}

// All colours are written with four channels, so the low alpha of the cell and grid colours
// survives the round trip.
Json ArenaJson(const ArenaDef& d) {
    return Json{{"id", d.id},
                {"displayName", d.displayName},
                {"description", d.description},
                {"rarity", static_cast<int>(d.rarity)},
                {"currency", static_cast<int>(d.currency)},
                {"price", d.price},
                {"defaultOwned", d.defaultOwned},
                {"theme", static_cast<int>(d.theme)},
                {"skyTop", ColorJson(d.skyTop)},
                {"waterTop", ColorJson(d.waterTop)},
                {"waterBottom", ColorJson(d.waterBottom)},
                {"cellLight", ColorJson(d.cellLight)},
                {"cellDark", ColorJson(d.cellDark)},
                {"gridLine", ColorJson(d.gridLine)},
                {"accent", ColorJson(d.accent)},
                {"customBackdrop", d.customBackdrop},
                {"customRock", d.customRock},
                {"tintArtwork", d.tintArtwork}};
}

Json EmoteJson(const EmoteDef& d) {
    return Json{{"id", d.id},
                {"displayName", d.displayName},
                {"bubbleText", d.bubbleText},
                {"face", static_cast<int>(d.face)},
                {"rarity", static_cast<int>(d.rarity)},
                {"currency", static_cast<int>(d.currency)},
                {"price", d.price},
                {"defaultOwned", d.defaultOwned},
                {"iconOverride", d.iconOverride}};
}

// Both chances are written, cardChance included, so that a saved and reloaded chest equals the
// first one field for field.
Json ChestJson(const ChestDef& d) {
    return Json{{"id", d.id},
                {"displayName", d.displayName},
                {"rarity", static_cast<int>(d.rarity)},
                {"unlockSeconds", d.unlockSeconds},
                {"coinMin", d.coinMin},
                {"coinMax", d.coinMax},
                {"gemMin", d.gemMin},
                {"gemMax", d.gemMax},
                {"cosmeticChance", d.cosmeticChance},
                {"cardChance", d.cardChance},
                {"tint", ColorJson(d.tint)}};
}

Json BundleJson(const GemBundleDef& d) {
    return Json{{"id", d.id},         {"displayName", d.displayName}, {"grantCoins", d.grantCoins},
                {"priceGems", d.priceGems}, {"badge", d.badge},       {"tint", ColorJson(d.tint)}};
}

// Covers the stored fields only; the rock cells and the summary are computed from them on demand.
// The layout goes out as a list of strings, one per row.
Json NodeJson(const CampaignNodeDef& d) {
    return Json{{"id", d.id},
                {"captainName", d.captainName},
                {"title", d.title},
                {"briefing", d.briefing},
                {"taunt", d.taunt},
                {"defeatLine", d.defeatLine},
                {"isBoss", d.isBoss},
                {"difficulty", static_cast<int>(d.difficulty)},
                {"mode", static_cast<int>(d.mode)},
                {"colorHex", d.colorHex},
                {"botSkinId", d.botSkinId},
                {"layout", d.layout},
                {"extendedFleet", d.extendedFleet},
                {"enemyBonusEnergy", d.enemyBonusEnergy},
                {"playerEnergyPenalty", d.playerEnergyPenalty},
                {"enemyMines", d.enemyMines},
                {"turnSeconds", d.turnSeconds},
                {"playerStartEnergy", d.playerStartEnergy},
                {"specialCard", static_cast<int>(d.specialCard)},
                {"rewardCoins", d.rewardCoins},
                {"rewardGems", d.rewardGems},
                {"rewardXp", d.rewardXp},
                {"hasUnlock", d.hasUnlock},
                {"unlockKind", static_cast<int>(d.unlockKind)},
                {"unlockId", d.unlockId}};
}

// Nodes are held by value, so unlike the top-level lists this array has no null entries to write.
Json IslandJson(const IslandDef& d) {
    Json nodes = Json::array();
    for (const auto& n : d.nodes) nodes.push_back(NodeJson(n));
    return Json{{"id", d.id},
                {"displayName", d.displayName},
                {"description", d.description},
                {"theme", static_cast<int>(d.theme)},
                {"arenaId", d.arenaId},
                {"mapPos", Json{{"x", d.mapPos.x}, {"y", d.mapPos.y}}},
                {"tint", ColorJson(d.tint)},
                {"nodes", nodes}};
}

// A null record becomes a JSON null instead of being dropped, so every other record keeps its
// index and ReadList can restore the gap.
template <class T, class F>
Json ListJson(const std::vector<std::shared_ptr<T>>& list, F toJson) {
    Json array = Json::array();
    for (const auto& record : list) array.push_back(record ? toJson(*record) : Json());
    return array;
}

// ---- reading ----

struct BadField : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A catalogue field may be left out or null (it keeps the record's initial value); one that is
// present must hold its kind. Integers are brought into range; enumerations may be named.
constexpr JsonReader::Options CatalogueRules{.nullIsAbsent = true, .clampNumbers = true, .enumNames = true};

// Reads the fields of one JSON object into variables that already hold their defaults. Each getter
// either leaves the variable alone, fills it or throws, so the callers need no error checks
// between fields. Nested objects get a Reader of their own, with a longer path.
class Reader {
public:
    // A value that cannot be read as a record fails here, before any field is asked for. The empty
    // key makes the message name the record itself.
    Reader(const Json& obj, std::string path) : _reader(obj, CatalogueRules), _path(std::move(path)) {
        if (!_reader.Ok()) Fail("");
    }

    // The overloads let the type of the destination choose the expected JSON kind, so changing a
    // field's type in its record also changes what its key accepts.
    void Get(const char* key, int32_t& out) const { Check(key, _reader.Int(key, out)); }
    void Get(const char* key, float& out) const { Check(key, _reader.Float(key, out)); }
    void Get(const char* key, bool& out) const { Check(key, _reader.Bool(key, out)); }
    void Get(const char* key, std::string& out) const { Check(key, _reader.Str(key, out)); }
    void Get(const char* key, std::vector<std::string>& out) const { Check(key, _reader.StrList(key, out)); }
    template <class E>
    void Enum(const char* key, E& out) const {
        Check(key, _reader.Enum(key, out));
    }
    // Accepts a hex string, an array of three or four channels, or an object with r, g, b and a.
    // What an omitted channel becomes depends on the form used.
    void GetColor(const char* key, Color& out) const {
        const Json* value = _reader.Find(key);
        if (!value) return;
        if (value->is_string()) {
            out = Color::FromHex(value->get_ref<const std::string&>());
            return;
        }
        // These starting values serve the array form: [1, 0, 0] has no fourth entry and comes out
        // with alpha 1, whatever alpha the record had.
        float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (value->is_array() && (value->size() == 3 || value->size() == 4)) {
            // Nulls are refused here explicitly, since under the catalogue rules a null would
            // otherwise count as an absent value. In the object form a null channel is allowed and
            // keeps the old one.
            for (size_t i = 0; i < value->size(); ++i)
                if ((*value)[i].is_null() || !_reader.FloatValue((*value)[i], key, channels[i], -FloatMax, FloatMax))
                    Fail(key);
        } else if (value->is_object()) {
            // Channels left out keep the record's initial colour.
            const char* names[4] = {"r", "g", "b", "a"};
            // Starts from the current colour, so {"a": 0.5} changes the alpha and nothing else.
            channels[0] = out.r, channels[1] = out.g, channels[2] = out.b, channels[3] = out.a;
            // A separate reader, so a bad channel is reported under the colour's own key, such as
            // "skins[2].hull", without the channel name.
            JsonReader rgba(*value, CatalogueRules);
            for (int i = 0; i < 4; ++i) rgba.Float(names[i], channels[i]);
            if (!rgba.Ok()) Fail(key);
        } else {
            Fail(key);
        }
        // Assigned in one go after all channels have passed; a colour is never left half changed.
        out = {channels[0], channels[1], channels[2], channels[3]};
    }
    // Returns null when there is no list to read, which callers treat as nothing to do. A value of
    // the wrong kind throws instead.
    const Json* List(const char* key) const {
        const Json* value = _reader.List(key);
        if (!_reader.Ok()) Fail(key);
        return value;
    }
    // A string of a list, where a null is left as it is; false when the element is neither.
    bool ListString(const Json& element, const char* key, std::string& out) const {
        if (element.is_null()) return true;
        // The key names the whole list, so a bad element is reported without its index.
        if (!_reader.StrValue(element, key, out)) Fail(key);
        return true;
    }
    const Json* Find(const char* key) const { return _reader.Find(key); }
    // A nested record's path, for its own reader.
    std::string PathOf(const std::string& key) const { return _path + "." + key; }
    // Builds the path shown to the user: path "skins[2]" with key "hull" gives "skins[2].hull",
    // and an empty key gives "skins[2]". The key must not be null, as its first character is read.
    [[noreturn]] void Fail(const char* key) const {
        throw BadField(*key ? _path + "." + key : _path);
    }

private:
    // The negated maximum serves as the lower limit, because numeric_limits<float>::min() is the
    // smallest positive normal value and not the most negative one.
    static constexpr double FloatMax = std::numeric_limits<float>::max();

    // The read happens while the argument is evaluated, so this sees its outcome. It has to throw
    // at once: the reader remembers its first fault, and a later check would blame the wrong key.
    void Check(const char* key, const JsonReader& reader) const {
        if (!reader.Ok()) Fail(key);
    }

    // The catalogue reads field by field through const records; the reader only keeps its first fault.
    mutable JsonReader _reader;
    std::string _path;
};

// The second parameter is unused; it is there because ReadList passes the raw element to each
// record reader.
CardDef ReadCard(const Reader& r, const Json&) {
    // Starting from a default record makes the initial values in the header the defaults of the
    // file format. A card without an id therefore reads as CardId::Radar.
    CardDef d;
    r.Enum("id", d.id);
    r.Get("displayName", d.displayName);
    r.Get("description", d.description);
    r.Enum("rarity", d.rarity);
    r.GetColor("accent", d.accent);
    r.Get("iconOverride", d.iconOverride);
    r.Get("coinPrice", d.coinPrice);
    r.Get("startsUnlocked", d.startsUnlocked);
    return d;
}

ShipSkinDef ReadSkin(const Reader& r, const Json&) {
    ShipSkinDef d;
    r.Get("id", d.id);
    r.Get("displayName", d.displayName);
    r.Get("description", d.description);
    r.Enum("rarity", d.rarity);
    r.Enum("currency", d.currency);
    r.Get("price", d.price);
    r.Get("defaultOwned", d.defaultOwned);
    r.Enum("style", d.style);
    r.Enum("fx", d.fx);
    r.GetColor("hull", d.hull);
    r.GetColor("deck", d.deck);
    r.GetColor("accent", d.accent);
    r.GetColor("glow", d.glow);
    // Fills slots by position. A shorter list leaves the remaining slots as they were.
    if (const Json* sprites = r.List("customShipSprites")) {
        // Slots beyond the fifth have no ship to draw; null slots stay empty.
        for (size_t i = 0; i < sprites->size() && i < d.customShipSprites.size(); ++i)
            r.ListString((*sprites)[i], "customShipSprites", d.customShipSprites[i]);
    }
    return d;
}

ArenaDef ReadArena(const Reader& r, const Json&) {
    ArenaDef d;
    r.Get("id", d.id);
    r.Get("displayName", d.displayName);
    r.Get("description", d.description);
    r.Enum("rarity", d.rarity);
    r.Enum("currency", d.currency);
    r.Get("price", d.price);
    r.Get("defaultOwned", d.defaultOwned);
    r.Enum("theme", d.theme);
    r.GetColor("skyTop", d.skyTop);
    r.GetColor("waterTop", d.waterTop);
    r.GetColor("waterBottom", d.waterBottom);
    // The form of the colour matters for this translucent default of alpha 0.14: an object without
    // "a" keeps it, while a three-element array makes the cell opaque.
    r.GetColor("cellLight", d.cellLight);
    r.GetColor("cellDark", d.cellDark);
    r.GetColor("gridLine", d.gridLine);
    r.GetColor("accent", d.accent);
    r.Get("customBackdrop", d.customBackdrop);
    r.Get("customRock", d.customRock);
    r.Get("tintArtwork", d.tintArtwork);
    return d;
}

EmoteDef ReadEmote(const Reader& r, const Json&) {
    EmoteDef d;
    r.Get("id", d.id);
    r.Get("displayName", d.displayName);
    r.Get("bubbleText", d.bubbleText);
    r.Enum("face", d.face);
    r.Enum("rarity", d.rarity);
    r.Enum("currency", d.currency);
    r.Get("price", d.price);
    r.Get("defaultOwned", d.defaultOwned);
    r.Get("iconOverride", d.iconOverride);
    return d;
}

// Omitted limits keep the defaults of ChestDef, so a chest that gives only its id takes 180
// seconds to unlock and holds 40 to 120 coins.
ChestDef ReadChest(const Reader& r, const Json&) {
    ChestDef d;
    r.Get("id", d.id);
    r.Get("displayName", d.displayName);
    r.Enum("rarity", d.rarity);
    r.Get("unlockSeconds", d.unlockSeconds);
    r.Get("coinMin", d.coinMin);
    r.Get("coinMax", d.coinMax);
    r.Get("gemMin", d.gemMin);
    r.Get("gemMax", d.gemMax);
    r.Get("cosmeticChance", d.cosmeticChance);
    r.Get("cardChance", d.cardChance);
    r.GetColor("tint", d.tint);
    return d;
}

GemBundleDef ReadBundle(const Reader& r, const Json&) {
    GemBundleDef d;
    r.Get("id", d.id);
    r.Get("displayName", d.displayName);
    r.Get("grantCoins", d.grantCoins);
    r.Get("priceGems", d.priceGems);
    r.Get("badge", d.badge);
    r.GetColor("tint", d.tint);
    return d;
}

// Called directly by ReadIsland and not through ReadList, hence the single parameter.
CampaignNodeDef ReadNode(const Reader& r) {
    CampaignNodeDef d;
    r.Get("id", d.id);
    r.Get("captainName", d.captainName);
    r.Get("title", d.title);
    r.Get("briefing", d.briefing);
    r.Get("taunt", d.taunt);
    r.Get("defeatLine", d.defeatLine);
    r.Get("isBoss", d.isBoss);
    r.Enum("difficulty", d.difficulty);
    r.Enum("mode", d.mode);
    r.Get("colorHex", d.colorHex);
    r.Get("botSkinId", d.botSkinId);
    // Read as plain strings, with no check of row length or characters; the rows are interpreted
    // later by CampaignNodeDef::Rocks.
    r.Get("layout", d.layout);
    r.Get("extendedFleet", d.extendedFleet);
    r.Get("enemyBonusEnergy", d.enemyBonusEnergy);
    r.Get("playerEnergyPenalty", d.playerEnergyPenalty);
    r.Get("enemyMines", d.enemyMines);
    r.Get("turnSeconds", d.turnSeconds);
    r.Get("playerStartEnergy", d.playerStartEnergy);
    // An absent card stays at CardId::Radar, which for this field means that no expansion card is
    // set.
    r.Enum("specialCard", d.specialCard);
    r.Get("rewardCoins", d.rewardCoins);
    r.Get("rewardGems", d.rewardGems);
    r.Get("rewardXp", d.rewardXp);
    r.Get("hasUnlock", d.hasUnlock);
    r.Enum("unlockKind", d.unlockKind);
    r.Get("unlockId", d.unlockId);
    return d;
}

IslandDef ReadIsland(const Reader& r, const Json&) {
    IslandDef d;
    r.Get("id", d.id);
    r.Get("displayName", d.displayName);
    r.Get("description", d.description);
    r.Enum("theme", d.theme);
    r.Get("arenaId", d.arenaId);
    if (const Json* pos = r.Find("mapPos")) {
        // The nested path makes a bad coordinate show up as, for example, "islands[0].mapPos.x".
        const Reader p(*pos, r.PathOf("mapPos"));
        p.Get("x", d.mapPos.x);
        p.Get("y", d.mapPos.y);
    }
    r.GetColor("tint", d.tint);
    if (const Json* nodes = r.List("nodes")) {
        for (size_t n = 0; n < nodes->size(); ++n) {
            const Json& node = (*nodes)[n];
            // A node is a plain record inside its island: a null entry is simply left out.
            if (node.is_null()) continue;
            // The index in the path is the position in the file, not in d.nodes: after a null at
            // 0, the node from position 1 lands at index 0 but is still reported as "nodes[1]".
            d.nodes.push_back(ReadNode(Reader(node, r.PathOf("nodes[" + std::to_string(n) + "]"))));
        }
    }
    return d;
}

// Fills one top-level list. Nulls are kept as null records, so the positions in the file and in
// the vector match.
template <class T, class F>
void ReadList(const Reader& root, const char* key, std::vector<std::shared_ptr<T>>& out, F read) {
    // Cleared before the lookup, so an absent list gives an empty vector and not the previous
    // content.
    out.clear();
    const Json* list = root.List(key);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& element = (*list)[i];
        if (element.is_null()) {
            out.push_back(nullptr);
            continue;
        }
        // The path starts at the list's key and leaves out the root's name: a bad rarity in the
        // fourth card reads "cards[3].rarity". The loop index is therefore the one to look for in
        // the file.
        out.push_back(std::make_shared<T>(read(Reader(element, std::string(key) + "[" + std::to_string(i) + "]"), element)));
    }
}

}  // namespace

// These seven keys are the ones TryRead asks for. A list missing here would be read back as empty
// without any error.
Json ContentCatalogJson::ToJson(const ContentCatalog& c) {
    return Json{{"cards", ListJson(c.cards, CardJson)},        {"skins", ListJson(c.skins, SkinJson)},
                {"arenas", ListJson(c.arenas, ArenaJson)},     {"emotes", ListJson(c.emotes, EmoteJson)},
                {"islands", ListJson(c.islands, IslandJson)},  {"chests", ListJson(c.chests, ChestJson)},
                {"bundles", ListJson(c.bundles, BundleJson)}};
}

// Gives back false with a message in error, or true with the catalogue in out. One bad field
// rejects the whole catalogue; no partial result is delivered.
bool ContentCatalogJson::TryRead(const Json& json, ContentCatalog& out, std::string& error) {
    try {
        const Reader root(json, "catalogue");
        ContentCatalog c;
        ReadList(root, "cards", c.cards, ReadCard);
        ReadList(root, "skins", c.skins, ReadSkin);
        ReadList(root, "arenas", c.arenas, ReadArena);
        ReadList(root, "emotes", c.emotes, ReadEmote);
        ReadList(root, "islands", c.islands, ReadIsland);
        ReadList(root, "chests", c.chests, ReadChest);
        ReadList(root, "bundles", c.bundles, ReadBundle);
        // The only write to out, reached after every list has been read, so a failed load leaves
        // the caller's catalogue as it was.
        out = std::move(c);
        return true;
    } catch (const BadField& e) {
        // BadField has to be caught before std::exception, its base, or the path would be reported
        // without this introduction.
        error = std::string("unexpected value at ") + e.what();
    } catch (const std::exception& e) {
        // Covers whatever else the reading throws, such as a failed allocation, and passes its own
        // text on.
        error = e.what();
    }
    return false;
}

// Separates broken text from wrong content: syntax errors end here, field errors come from
// TryRead. As in TryRead, out is untouched on failure.
bool ContentCatalogJson::TryParse(std::string_view text, ContentCatalog& out, std::string& error) {
    const ParsedJson parsed = ParseJson(text);
    if (!parsed) {
        // Only excessive nesting keeps the parser's own message; every other parse failure gets
        // the same general text.
        error = parsed.tooDeep ? parsed.error : "not valid JSON";
        return false;
    }
    return TryRead(parsed.value, out, error);
}

}  // namespace keelwright
