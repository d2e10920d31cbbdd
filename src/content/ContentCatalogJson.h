#pragma once

#include <string>
#include <string_view>

#include "content/ContentCatalog.h"
#include "core/Json.h"

namespace keelwright {

// The JSON form of a catalogue: an object with the lists "cards", "skins", "arenas", "emotes",
// "islands", "chests", "bundles", each record an object keyed by its field names. Colours are
// {"r","g","b","a"} objects (a "#RRGGBB" text or an [r, g, b(, a)] array is read too), enumerations
// their integers (member names are read too), pictures resource paths, mapPos an {"x","y"} object.
// Missing keys and nulls keep a new record's values; a null list entry stays an empty entry.
class ContentCatalogJson {
public:
    static Json ToJson(const ContentCatalog& catalog);
    // False with a message naming the offending field when the text is not JSON or a field holds a
    // value of the wrong kind; `out` is then left alone.
    static bool TryParse(std::string_view text, ContentCatalog& out, std::string& error);
    static bool TryRead(const Json& json, ContentCatalog& out, std::string& error);
};

}  // namespace keelwright
