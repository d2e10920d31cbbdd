/*
 * Builds each folder layout under a temporary root and checks which resource folder is found from
 * a given executable folder and working folder. A second test checks that the candidates stay
 * relative to those two folders, so an installed copy can be moved as a whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ResourceFolder.h"

namespace keelwright {
namespace {

namespace fs = std::filesystem;

// The game started from a folder without resources finds them from its own executable's folder,
// in every layout it ships in.
TEST(ResourceFolderTest, TheExecutablesFolderLeadsToTheResourcesInEveryLayout) {
    const fs::path root = fs::temp_directory_path() / ("kw_resources_" + std::to_string(::getpid()));
    fs::remove_all(root);
    struct Case {
        const char* layout;
        std::vector<std::string> folders;  // created under root
        std::string exeDir, workingDir;
        // No value means that the search must find nothing.
        std::optional<std::string> found;
    };
    // In the second case the working folder has resources too, yet those belonging to the
    // executable win; the working folder counts when the executable's own surroundings offer none.
    const std::vector<Case> cases = {
        {"installed", {"usr/bin", "usr/share/keelwright", "home"}, "usr/bin", "home", "usr/share/keelwright"},
        {"installed, started beside another copy", {"opt/bin", "opt/share/keelwright", "src/resources"}, "opt/bin",
         "src", "opt/share/keelwright"},
        {"build tree", {"build/src/ui/resources", "tmp/resources"}, "build/src/ui", "tmp", "build/src/ui/resources"},
        {"unpacked archive", {"game/bin", "game/resources"}, "game/bin", "home", "game/resources"},
        {"working folder only", {"bare/bin", "checkout/resources"}, "bare/bin", "checkout", "checkout/resources"},
        {"nowhere", {"lost/bin", "home"}, "lost/bin", "home", std::nullopt},
    };
    for (const Case& c : cases) {
        // Starting empty keeps one layout's folders from satisfying the next.
        fs::remove_all(root);
        for (const auto& folder : c.folders) fs::create_directories(root / folder);
        const auto found = ResourceFolder::Find(root / c.exeDir, root / c.workingDir);
        // Stops here on a mismatch, so the expected path below is read only when there is one.
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.layout;
        if (found) {
            // Both sides are normalised because a path found through the executable can contain
            // "..", as in usr/bin/../share/keelwright.
            EXPECT_EQ(found->lexically_normal(), (root / *c.found).lexically_normal()) << c.layout;
        }
    }
    fs::remove_all(root);
}

TEST(ResourceFolderTest, TheInstalledFolderIsRelativeToTheExecutable) {
    // An absolute path would tie the program to one install location.
    const fs::path relative(ResourceFolder::InstalledRelativeToExecutable());
    EXPECT_FALSE(relative.is_absolute());
    EXPECT_EQ(relative.filename(), "keelwright");
    // Every candidate is read from the executable's folder or the working folder, never a fixed path.
    for (const auto& candidate : ResourceFolder::Candidates("/x/bin", "/w"))
        EXPECT_TRUE(candidate.string().starts_with("/x") || candidate.string().starts_with("/w")) << candidate;
}

}  // namespace
}  // namespace keelwright
