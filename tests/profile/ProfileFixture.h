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
#include "support/TestServices.h"

namespace keelwright::testing {

// Fresh services (the built-in catalogue, an empty event bus, no profile loaded) over a data and
// configuration folder of the test's own, a manual clock, and the log lines collected.
class ProfileFixture : public ::testing::Test {
protected:
    std::filesystem::path DataDir() const { return _fresh.DataDir(); }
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

    bool Logged(std::string_view text) const { return _fresh.Logged(text); }

    // A loaded new profile (written to the data folder).
    SaveData& Fresh() {
        SaveService::Load();
        return SaveService::Data();
    }

private:
    test::TestServices _fresh{"kw_profile"};

protected:
    ScopedManualClock& clock = _fresh.clock;
    std::vector<std::string>& logs = _fresh.logs;
};

}  // namespace keelwright::testing
