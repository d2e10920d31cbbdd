// The content catalogue: any text reads as a catalogue that writes out and reads back, or is
// refused with a reason.
#include <string>

#include "FuzzSupport.h"
#include "content/ContentCatalogJson.h"

using namespace keelwright;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ContentCatalog catalog;
    std::string error;
    if (!ContentCatalogJson::TryParse(fuzz::Text(data, size), catalog, error)) {
        fuzz::Require(!error.empty(), "a refused catalogue names its reason");
        return 0;
    }
    ContentCatalog again;
    const std::string text = ContentCatalogJson::ToJson(catalog).dump();
    fuzz::Require(ContentCatalogJson::TryParse(text, again, error), "a written catalogue reads back");
    return 0;
}
