// The locale table: any table loads, and labels translate and lay out right to left.
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "ui/Locale.h"

using namespace keelwright;

namespace {
// The input under test. It lives at file scope because the backend is installed once, while
// readTable copies whatever text stands here when it is called.
std::string Table;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    Locale::Backend backend;
    // The stored preference is "he" for any key, which puts the right-to-left paths in play.
    backend.getPreference = [](std::string_view) { return std::optional<std::string>("he"); };
    backend.setPreferenceAndSave = [](std::string_view, const std::string&) {};
    backend.readTable = [] { return std::optional<std::string>(Table); };
    Locale::SetBackend(backend);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The new text goes in before Unload, so a table loaded from here on comes from this input.
    Table.assign(reinterpret_cast<const char*>(data), size);
    Locale::Unload();
    for (const char* label : {"YOUR TURN", "120 COINS", "ARENA Lagoon now", "Coral", "", "HIT"}) {
        const std::string text = Locale::Translate(label);
        (void)Locale::RightToLeft(text);
        (void)Locale::VisualLine(text);
    }
    // Lines of the table itself, as labels.
    std::size_t start = 0;
    // Takes at most eight lines. For "a\nb" the pieces are [0,1) and [2,3); the last has no
    // newline, so end becomes 3, start 4, and the loop stops.
    for (int lines = 0; start < Table.size() && lines < 8; ++lines) {
        std::size_t end = Table.find('\n', start);
        if (end == std::string::npos) end = Table.size();
        (void)Locale::VisualLine(Locale::Translate(Table.substr(start, end - start)));
        start = end + 1;
    }
    return 0;
}
