#pragma once

#include <memory>
#include <vector>

#include "content/ArenaDef.h"
#include "content/CardDef.h"
#include "content/ChestDef.h"
#include "content/EmoteDef.h"
#include "content/GemBundleDef.h"
#include "content/IslandDef.h"
#include "content/ShipSkinDef.h"

namespace keelwright {

// The lists of every content record. Records are shared and long-lived: lookups hand out
// pointers into these lists, which stay valid until the next ContentDatabase::Load.
// A null entry is allowed (a packed catalogue may hold one) and skipped by the indexes.
struct ContentCatalog {
    std::vector<std::shared_ptr<CardDef>> cards;
    std::vector<std::shared_ptr<ShipSkinDef>> skins;
    std::vector<std::shared_ptr<ArenaDef>> arenas;
    std::vector<std::shared_ptr<EmoteDef>> emotes;
    std::vector<std::shared_ptr<IslandDef>> islands;
    std::vector<std::shared_ptr<ChestDef>> chests;
    std::vector<std::shared_ptr<GemBundleDef>> bundles;

    // A copy whose records are copies too, so changes to it never touch the original.
    ContentCatalog DeepCopy() const;
};

}  // namespace keelwright
