/*
 * Chooses a content catalogue, takes ownership of it and answers id lookups from hash maps that
 * point into it. Load and LoadFromText settle the source, and both end in Use, which merges the
 * additions, stores the catalogue and rebuilds the indexes. The state sits behind S(), and the
 * lookups call EnsureLoaded before touching it. Skin, Arena and Chest fall back to the first
 * record of their list, so list order matters there.
 */
#include "content/ContentDatabase.h"

#include <functional>

#include "content/ContentCatalogJson.h"
#include "content/DefaultContent.h"
#include "core/Log.h"
#include "core/ResourceFolder.h"
#include "core/ServiceRegistry.h"

namespace keelwright {

namespace {

// The is_transparent tag, together with std::equal_to<>, lets find take a string_view directly,
// with no temporary std::string built per lookup.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class T>
using IdMap = std::unordered_map<std::string, const T*, StringHash, std::equal_to<>>;

}  // namespace

// The catalogue in use and its indexes, owned by the installed services.
struct ContentDatabaseState {
    std::unique_ptr<ContentCatalog> catalog;
    // Catalogues replaced by a later load stay alive, so records handed out earlier never dangle.
    std::vector<std::unique_ptr<ContentCatalog>> retired;
    IdMap<ShipSkinDef> skins;
    IdMap<ArenaDef> arenas;
    IdMap<EmoteDef> emotes;
    IdMap<ChestDef> chests;
    std::unordered_map<CardId, const CardDef*> cards;
    IdMap<CampaignNodeDef> nodes;
    // Keyed by node id, not island id: it leads from a node to the island that holds it.
    IdMap<IslandDef> nodeIsland;
};

namespace {

using State = ContentDatabaseState;

// Fetched anew on each call, so a change of the current services also changes the catalogue these
// methods work on.
State& S() { return ServiceRegistry::Ensure(ServiceRegistry::Current().content); }

// Clearing first drops pointers into the previous catalogue. With duplicate ids the later record
// wins: for the same id at positions 0 and 3, the map holds position 3.
template <class T>
void Index(const std::vector<std::shared_ptr<T>>& list, IdMap<T>& map) {
    map.clear();
    for (const auto& record : list)
        if (record) map.insert_or_assign(record->id, record.get());
}

template <class T>
const T* Lookup(const IdMap<T>& map, std::optional<std::string_view> id) {
    if (!id) return nullptr;
    const auto it = map.find(*id);
    return it == map.end() ? nullptr : it->second;
}

template <class T>
const T* First(const std::vector<std::shared_ptr<T>>& list) {
    for (const auto& record : list)
        if (record) return record.get();
    return nullptr;
}

// A missing resource is an ordinary case and passes silently; an unreadable or malformed one is
// logged. Each gives nullopt, which makes Load use the built-in content.
std::optional<ContentCatalog> ReadPackedCatalog() {
    const auto resource = ResourceFolder::ReadText(ContentDatabase::ResourcePath, ".json");
    if (resource.status == ResourceFolder::Status::Missing) return std::nullopt;
    if (resource.status == ResourceFolder::Status::Failed) {
        Log::Warning("[Content] catalogue resource unreadable, using built-in content: " + resource.error);
        return std::nullopt;
    }
    ContentCatalog catalog;
    std::string error;
    if (!ContentCatalogJson::TryParse(resource.text, catalog, error)) {
        Log::Warning("[Content] malformed catalogue resource, using built-in content: " + error);
        return std::nullopt;
    }
    return catalog;
}

}  // namespace

void ContentDatabase::Use(ContentCatalog catalog) {
    State& s = S();
    // The additions go in before the indexes are built, otherwise they would be listed but not
    // found by id.
    DefaultContent::AddNewTactics(catalog);
    DefaultContent::AddExpansion(catalog);
    // Moving the unique_ptr leaves the old catalogue at its address, so pointers into it hold.
    if (s.catalog) s.retired.push_back(std::move(s.catalog));
    s.catalog = std::make_unique<ContentCatalog>(std::move(catalog));
    const ContentCatalog& c = *s.catalog;

    Index(c.skins, s.skins);
    Index(c.arenas, s.arenas);
    Index(c.emotes, s.emotes);
    Index(c.chests, s.chests);
    s.cards.clear();
    for (const auto& card : c.cards)
        if (card) s.cards.insert_or_assign(card->id, card.get());
    s.nodes.clear();
    s.nodeIsland.clear();
    for (const auto& island : c.islands) {
        if (!island) continue;
        // Nodes are stored by value inside the island, so the indexed addresses last only while
        // this vector is not resized.
        for (const auto& node : island->nodes) {
            s.nodes.insert_or_assign(node.id, &node);
            s.nodeIsland.insert_or_assign(node.id, island.get());
        }
    }
}

// Use appends to the catalogue it receives, so it is given a deep copy; a plain copy would share
// its records with the caller through their shared_ptr.
void ContentDatabase::Load(const ContentCatalog* overrideCatalog) {
    // Declared outside the branch because source may point into it until the copy below is made.
    std::optional<ContentCatalog> packed;
    const ContentCatalog* source = overrideCatalog;
    if (!source) {
        packed = ReadPackedCatalog();
        if (packed) source = &*packed;
    }
    // A catalogue without cards is no catalogue at all.
    if (source && !source->cards.empty())
        Use(source->DeepCopy());
    else
        Use(DefaultContent::Build());
}

// Text that parses but lists no cards also returns false: Load then takes the built-in content,
// without a warning.
bool ContentDatabase::LoadFromText(std::string_view resourceText) {
    ContentCatalog catalog;
    std::string error;
    if (!ContentCatalogJson::TryParse(resourceText, catalog, error)) {
        Log::Warning("[Content] malformed catalogue resource, using built-in content: " + error);
        Use(DefaultContent::Build());
        return false;
    }
    Load(&catalog);
    return !catalog.cards.empty();
}

bool ContentDatabase::IsLoaded() { return S().catalog != nullptr; }

void ContentDatabase::EnsureLoaded() {
    if (!S().catalog) Load(nullptr);
}

// The reference names the catalogue current at the call; after a later Load it still shows the
// retired one.
const ContentCatalog& ContentDatabase::Catalog() {
    EnsureLoaded();
    return *S().catalog;
}

const ShipSkinDef* ContentDatabase::Skin(std::optional<std::string_view> id) {
    EnsureLoaded();
    const auto* found = Lookup(S().skins, id);
    return found ? found : First(S().catalog->skins);
}

const ArenaDef* ContentDatabase::Arena(std::optional<std::string_view> id) {
    EnsureLoaded();
    const auto* found = Lookup(S().arenas, id);
    return found ? found : First(S().catalog->arenas);
}

const ChestDef* ContentDatabase::Chest(std::optional<std::string_view> id) {
    EnsureLoaded();
    const auto* found = Lookup(S().chests, id);
    return found ? found : First(S().catalog->chests);
}

const EmoteDef* ContentDatabase::Emote(std::optional<std::string_view> id) {
    EnsureLoaded();
    return Lookup(S().emotes, id);
}

const CampaignNodeDef* ContentDatabase::Node(std::optional<std::string_view> id) {
    EnsureLoaded();
    return Lookup(S().nodes, id);
}

const IslandDef* ContentDatabase::IslandOfNode(std::optional<std::string_view> nodeId) {
    EnsureLoaded();
    return Lookup(S().nodeIsland, nodeId);
}

const CardDef* ContentDatabase::Card(CardId id) {
    EnsureLoaded();
    const auto it = S().cards.find(id);
    return it == S().cards.end() ? nullptr : it->second;
}

// Unlike the lookups, these lists can contain null entries, so callers check each one.
const std::vector<std::shared_ptr<ShipSkinDef>>& ContentDatabase::Skins() { return Catalog().skins; }
const std::vector<std::shared_ptr<ArenaDef>>& ContentDatabase::Arenas() { return Catalog().arenas; }
const std::vector<std::shared_ptr<EmoteDef>>& ContentDatabase::Emotes() { return Catalog().emotes; }
const std::vector<std::shared_ptr<CardDef>>& ContentDatabase::Cards() { return Catalog().cards; }
const std::vector<std::shared_ptr<IslandDef>>& ContentDatabase::Islands() { return Catalog().islands; }
const std::vector<std::shared_ptr<ChestDef>>& ContentDatabase::Chests() { return Catalog().chests; }
const std::vector<std::shared_ptr<GemBundleDef>>& ContentDatabase::Bundles() { return Catalog().bundles; }

std::optional<CardId> ContentDatabase::ParseCard(std::string_view key) { return EnumParse<CardId>(key); }

}  // namespace keelwright
