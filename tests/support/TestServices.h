#pragma once

// Fresh services for one test, instead of resetting the game's statics by hand: a new set of
// instances (profile, content, preferences, event bus, language, clock, match, network, menus,
// audio, the app's start-up) installed for the test's life, its own empty data and configuration
// folders, a manual clock installed in that set, and the log lines it wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#include "core/Log.h"
#include "core/ServiceRegistry.h"

namespace keelwright::test {

class TestServices {
public:
    // `prefix` names the folder (with the process and the running test) under the temporary folder.
    explicit TestServices(const std::string& prefix = "kw_test") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = prefix + "_" + std::to_string(::getpid());
        if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        _root = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(_root);
        std::filesystem::create_directories(_root);
        setenv("KEELWRIGHT_DATA_DIR", DataDir().c_str(), 1);
        setenv("KEELWRIGHT_CONFIG_DIR", ConfigDir().c_str(), 1);
        _previousSink = Log::SetSink([this](LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    ~TestServices() {
        Log::SetSink(std::move(_previousSink));
        unsetenv("KEELWRIGHT_DATA_DIR");
        unsetenv("KEELWRIGHT_CONFIG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(_root, ec);
    }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    const std::filesystem::path& Root() const { return _root; }
    std::filesystem::path DataDir() const { return _root / "data"; }
    std::filesystem::path ConfigDir() const { return _root / "config"; }

    bool Logged(std::string_view text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // First: everything below is installed in this set.
    ScopedServices services;
    ScopedManualClock clock;
    std::vector<std::string> logs;

private:
    std::filesystem::path _root;
    Log::Sink _previousSink;
};

}  // namespace keelwright::test
