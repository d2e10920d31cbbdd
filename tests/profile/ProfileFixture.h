#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "core/EventBus.h"
#include "core/Log.h"
#include "core/PreferenceStore.h"
#include "profile/SaveService.h"

namespace keelwright::testing {

// A fresh data and configuration folder, the built-in catalogue, a manual clock, an empty event
// bus and no profile loaded; log lines are collected.
class ProfileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _root = std::filesystem::temp_directory_path() /
                ("kw_profile_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(_root);
        std::filesystem::create_directories(_root);
        setenv("KEELWRIGHT_DATA_DIR", (_root / "data").c_str(), 1);
        setenv("KEELWRIGHT_CONFIG_DIR", (_root / "config").c_str(), 1);
        PreferenceStore::Reload();
        SaveService::Unload();
        EventBus::Clear();
        ContentDatabase::Load();
        Log::SetSink([this](LogLevel, std::string_view m) { logs.emplace_back(m); });
    }

    void TearDown() override {
        Log::SetSink({});
        SaveService::Unload();
        EventBus::Clear();
        PreferenceStore::Reload();
        unsetenv("KEELWRIGHT_DATA_DIR");
        unsetenv("KEELWRIGHT_CONFIG_DIR");
        std::filesystem::remove_all(_root);
    }

    std::filesystem::path DataDir() const { return _root / "data"; }
    std::filesystem::path SaveFile(const std::string& suffix = "") const {
        return DataDir() / ("keelwright_save.json" + suffix);
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static unsigned Mode(const std::filesystem::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }

    bool Logged(std::string_view text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // A loaded new profile (written to the data folder).
    SaveData& Fresh() {
        SaveService::Load();
        return SaveService::Data();
    }

    ScopedManualClock clock;
    std::vector<std::string> logs;

private:
    std::filesystem::path _root;
};

}  // namespace keelwright::testing
