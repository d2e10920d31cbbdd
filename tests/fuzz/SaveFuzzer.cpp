// The save reader: any text either reads as a profile, which then writes out and reads back, or
// is refused with a reason.
#include <string>

#include "FuzzSupport.h"
#include "profile/SaveData.h"

using namespace keelwright;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SaveData save;
    std::string error;
    if (!SaveData::TryParse(fuzz::Text(data, size), save, error)) {
        fuzz::Require(!error.empty(), "a refused save names its reason");
        return 0;
    }
    save.Sanitize(638'700'000'000'000'000LL);  // a UTC tick count in 2025
    SaveData again;
    fuzz::Require(SaveData::TryParse(save.ToJsonText(), again, error), "a written save reads back");
    fuzz::Require(again.ToJsonText() == save.ToJsonText(), "a sanitized save reads back unchanged");
    return 0;
}
