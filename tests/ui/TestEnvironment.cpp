#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Start-up loads and saves the profile and the preferences: keep them in a folder of this run.
class DataFolderEnvironment : public ::testing::Environment {
public:
    // Made when the tests run (not when they are only listed), so every folder made is removed.
    void SetUp() override {
        _dir = std::filesystem::temp_directory_path() / ("keelwright_ui_tests_" + std::to_string(::getpid()));
        std::filesystem::create_directories(_dir);
        setenv("KEELWRIGHT_DATA_DIR", (_dir / "data").c_str(), 1);
        setenv("KEELWRIGHT_CONFIG_DIR", (_dir / "config").c_str(), 1);
        // No packed resources (Hebrew entries, fonts) unless a test installs its own: the fonts are
        // loaded once per process, so the first test to ask must not find the game's own folder.
        // The Hebrew table is there but empty, so a test in Hebrew meets no missing-table notice.
        std::filesystem::create_directories(_dir / "resources/KeelWright/Locales");
        std::ofstream(_dir / "resources/KeelWright/Locales/Hebrew.txt") << "# no entries\n";
        setenv("KEELWRIGHT_RESOURCES", (_dir / "resources").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }

private:
    std::filesystem::path _dir;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

}  // namespace
