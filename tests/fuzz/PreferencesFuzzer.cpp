// The preference store reading prefs.json: any file gives a usable store (an unreadable one is
// kept aside), and what is set afterwards is saved and read back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "core/PreferenceStore.h"

using namespace keelwright;
namespace fs = std::filesystem;

namespace {
// Scratch directory of this process, at file scope because the exit handler captures nothing.
fs::path Folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    // mkdtemp replaces the X's in place, so it needs a writable string, and Folder is taken from
    // that string only after the call.
    std::string pattern = (fs::temp_directory_path() / "kw-fuzz-prefs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Folder = pattern;
    setenv("KEELWRIGHT_CONFIG_DIR", Folder.c_str(), 1);
    // The error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ignored;
    // Empties the folder so that no file from an earlier input, such as one the store kept aside,
    // affects this one.
    for (const auto& entry : fs::directory_iterator(Folder, ignored)) fs::remove_all(entry.path(), ignored);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // Reload opens the file.
    std::ofstream(PreferenceStore::FilePath(), std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                      static_cast<std::streamsize>(size));
    PreferenceStore::Reload();
    for (const char* key : {"keelwright.language", "volume", "", "a"}) {
        (void)PreferenceStore::HasKey(key);
        (void)PreferenceStore::GetString(key, "fallback");
        (void)PreferenceStore::GetInt(key, 7);
        (void)PreferenceStore::GetFloat(key, 0.5f);
    }
    PreferenceStore::SetString("keelwright.language", "en");
    PreferenceStore::SetInt("fuzz.count", 42);
    // Saving has to succeed even when the input was not a readable preference file.
    fuzz::Require(PreferenceStore::Save(), "preferences are saved");
    // Reloads so that the two checks below test what reached the file, not values still held in
    // memory.
    PreferenceStore::Reload();
    fuzz::Require(PreferenceStore::GetString("keelwright.language") == "en", "a saved string reads back");
    fuzz::Require(PreferenceStore::GetInt("fuzz.count") == 42, "a saved number reads back");
    return 0;
}
