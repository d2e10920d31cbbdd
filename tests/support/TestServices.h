#pragma once

// Fresh services for one test, instead of resetting the game's statics by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/Log.h"
#include "core/ServiceRegistry.h"

namespace keelwright::test {

// An empty data folder and configuration folder of the running test (KEELWRIGHT_DATA_DIR and
// KEELWRIGHT_CONFIG_DIR point at them until the folder goes, then back where they pointed before).
class TestDataFolder {
public:
    // `prefix` names the folder under the temporary folder, with the process and the running test.
    explicit TestDataFolder(const std::string& prefix = "kw_test") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = prefix + "_" + std::to_string(::getpid());
        if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        _root = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(_root);
        std::filesystem::create_directories(_root);
        Point("KEELWRIGHT_DATA_DIR", DataDir(), _data);
        Point("KEELWRIGHT_CONFIG_DIR", ConfigDir(), _config);
    }
    ~TestDataFolder() {
        Restore("KEELWRIGHT_DATA_DIR", _data);
        Restore("KEELWRIGHT_CONFIG_DIR", _config);
        std::error_code ec;
        std::filesystem::remove_all(_root, ec);
    }
    TestDataFolder(const TestDataFolder&) = delete;
    TestDataFolder& operator=(const TestDataFolder&) = delete;

    const std::filesystem::path& Root() const { return _root; }
    std::filesystem::path DataDir() const { return _root / "data"; }
    std::filesystem::path ConfigDir() const { return _root / "config"; }
    std::filesystem::path SaveFile() const { return DataDir() / "keelwright_save.json"; }

private:
    static void Point(const char* name, const std::filesystem::path& to, std::optional<std::string>& before) {
        if (const char* v = std::getenv(name)) before = v;
        setenv(name, to.c_str(), 1);
    }
    static void Restore(const char* name, const std::optional<std::string>& before) {
        if (before)
            setenv(name, before->c_str(), 1);
        else
            unsetenv(name);
    }

    std::filesystem::path _root;
    std::optional<std::string> _data, _config;
};

// A new set of instances (profile, content, preferences, event bus, language, clock, match,
// network, menus, audio, the app's start-up) installed for the test's life, over a data folder of
// its own, with a manual clock installed in that set and the log lines the test wrote.
class TestServices {
public:
    explicit TestServices(const std::string& prefix = "kw_test") : folder(prefix) {
        _previousSink = Log::SetSink([this](LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    ~TestServices() { Log::SetSink(std::move(_previousSink)); }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    const std::filesystem::path& Root() const { return folder.Root(); }
    std::filesystem::path DataDir() const { return folder.DataDir(); }
    std::filesystem::path ConfigDir() const { return folder.ConfigDir(); }

    bool Logged(std::string_view text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // First: everything below, and whatever the test installs, goes into this set.
    ScopedServices services;
    TestDataFolder folder;
    ScopedManualClock clock;
    std::vector<std::string> logs;

private:
    Log::Sink _previousSink;
};

}  // namespace keelwright::test
