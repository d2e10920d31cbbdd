#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/ContentCatalog.h"

namespace keelwright {

// The static access point to the content catalogue in use (the installed services'): loads it once,
// indexes it and answers lookups by id. Every lookup loads the catalogue first when none is loaded.
// Records are shared and read-only; the pointers handed out stay valid as long as the services that
// loaded them (in the game, the whole run).
class ContentDatabase {
public:
    static constexpr std::string_view ResourcePath = "KeelWright/ContentCatalog";

    // (Re)loads: the given catalogue, or else the packed resource, or else the built-in content;
    // then merges the guarded additions and rebuilds the indexes.
    static void Load(const ContentCatalog* overrideCatalog = nullptr);
    // Loads from the text of a catalogue resource. Text that does not read as a catalogue is
    // logged and the built-in content is used; the result says whether the text was used.
    static bool LoadFromText(std::string_view resourceText);
    static bool IsLoaded();

    static const ContentCatalog& Catalog();

    // The record with that id; when the id is none or not found, the first record of its list
    // (nullptr only when the list is empty).
    static const ShipSkinDef* Skin(std::optional<std::string_view> id);
    static const ArenaDef* Arena(std::optional<std::string_view> id);
    static const ChestDef* Chest(std::optional<std::string_view> id);
    // The record, or nullptr when the id is none or not found.
    static const EmoteDef* Emote(std::optional<std::string_view> id);
    static const CampaignNodeDef* Node(std::optional<std::string_view> id);
    static const IslandDef* IslandOfNode(std::optional<std::string_view> nodeId);
    static const CardDef* Card(CardId id);

    static const std::vector<std::shared_ptr<ShipSkinDef>>& Skins();
    static const std::vector<std::shared_ptr<ArenaDef>>& Arenas();
    static const std::vector<std::shared_ptr<EmoteDef>>& Emotes();
    static const std::vector<std::shared_ptr<CardDef>>& Cards();
    static const std::vector<std::shared_ptr<IslandDef>>& Islands();
    static const std::vector<std::shared_ptr<ChestDef>>& Chests();
    static const std::vector<std::shared_ptr<GemBundleDef>>& Bundles();

    // The card whose member name is exactly `key` (case-sensitive), or none.
    static std::optional<CardId> ParseCard(std::string_view key);

private:
    static void Use(ContentCatalog catalog);
    static void EnsureLoaded();
};

}  // namespace keelwright
