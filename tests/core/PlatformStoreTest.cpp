/*
 * Checks the parts of the core that touch the platform or are shared through services: data and
 * config folders, preferences, the event bus, UTC dates and resource files. The fixture points
 * HOME at a temporary folder, clears the variables that choose the folders and collects log lines,
 * so a test starts from known defaults and sets just the variables it needs. The event bus tests
 * do without the fixture but open a ScopedServices first, so that they share no subscribers with
 * other tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/DataFolder.h"
#include "core/EventBus.h"
#include "core/Log.h"
#include "core/PreferenceStore.h"
#include "core/ResourceFolder.h"
#include "core/ServiceRegistry.h"
#include "core/UtcDate.h"

using namespace keelwright;

namespace {

// SetUp and TearDown are a pair: what the first changes in the process environment, the second
// puts back, since the environment is shared with the tests that run afterwards.
class PlatformStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs at the same time out of each other's folders.
        _root = std::filesystem::temp_directory_path() / ("kw_core_" + std::to_string(::getpid()) + "_" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(_root);
        for (const char* v : {"KEELWRIGHT_DATA_DIR", "KEELWRIGHT_CONFIG_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            // The old value is copied before unsetenv, which may invalidate the pointer; a
            // variable that wasn't set gives null and is not recorded.
            if (const char* old = std::getenv(v)) _saved.emplace_back(v, old);
            unsetenv(v);
        }
        if (const char* home = std::getenv("HOME")) _saved.emplace_back("HOME", home);
        setenv("HOME", (_root / "home").c_str(), 1);
        Log::SetSink([this](LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to go before the fixture is destroyed.
        Log::SetSink({});
        // Everything is unset before the saved values return, so a variable that a test introduced
        // does not stay behind.
        for (const char* v : {"KEELWRIGHT_DATA_DIR", "KEELWRIGHT_CONFIG_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            unsetenv(v);
        for (const auto& [k, v] : _saved) setenv(k.c_str(), v.c_str(), 1);
        std::filesystem::remove_all(_root);
    }
    ScopedServices fresh;  // preferences read afresh from this test's folders
    std::filesystem::path _root;
    std::vector<std::pair<std::string, std::string>> _saved;
    std::vector<std::string> logs;
};

unsigned Mode(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Keeps the nine permission bits and drops the file type, so the result compares directly with
    // 0600.
    return st.st_mode & 0777;
}

}  // namespace

TEST_F(PlatformStoreTest, FoldersFollowTheEnvironment) {
    EXPECT_EQ(DataFolder::Locate(), _root / "home/.local/share/keelwright");
    EXPECT_EQ(DataFolder::LocateConfig(), _root / "home/.config/keelwright");
    setenv("XDG_DATA_HOME", (_root / "xdg").c_str(), 1);
    // A relative path is ignored here, so the config folder stays the one under HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(DataFolder::Locate(), _root / "xdg/keelwright");
    EXPECT_EQ(DataFolder::LocateConfig(), _root / "home/.config/keelwright");
    // The program's own variable wins over XDG_DATA_HOME and is used as it stands, with no
    // keelwright folder added.
    setenv("KEELWRIGHT_DATA_DIR", (_root / "own").c_str(), 1);
    EXPECT_EQ(DataFolder::Path(), _root / "own");
    EXPECT_TRUE(std::filesystem::is_directory(_root / "own"));
}

TEST_F(PlatformStoreTest, PreferencesPersistWithTypes) {
    setenv("KEELWRIGHT_CONFIG_DIR", (_root / "cfg").c_str(), 1);
    PreferenceStore::SetString("keelwright.language", "he");
    PreferenceStore::SetInt("count", 7);
    PreferenceStore::SetFloat("volume", 0.25f);
    // A whole number may look like an integer in the file, yet must read back as a float.
    PreferenceStore::SetFloat("whole", 2.0f);
    PreferenceStore::SetString("gone", "x");
    PreferenceStore::DeleteKey("gone");
    ASSERT_TRUE(PreferenceStore::Save());
    // The file is readable and writable by its owner alone, and no temporary file remains after
    // the save.
    EXPECT_EQ(Mode(_root / "cfg/prefs.json"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(_root / "cfg/prefs.json.tmp"));

    // Drops the values in memory, so the checks below see what reached the file.
    PreferenceStore::Reload();
    EXPECT_EQ(PreferenceStore::GetString("keelwright.language"), "he");
    EXPECT_EQ(PreferenceStore::GetInt("count"), 7);
    EXPECT_EQ(PreferenceStore::GetFloat("volume"), 0.25f);
    EXPECT_EQ(PreferenceStore::GetFloat("whole"), 2.0f);
    EXPECT_FALSE(PreferenceStore::HasKey("gone"));
    // A value of another type reads as the fallback.
    EXPECT_EQ(PreferenceStore::GetInt("keelwright.language", -1), -1);
    EXPECT_EQ(PreferenceStore::GetString("count", "none"), "none");
}

TEST_F(PlatformStoreTest, BrokenPreferencesAreKeptAside) {
    setenv("KEELWRIGHT_CONFIG_DIR", (_root / "cfg").c_str(), 1);
    std::filesystem::create_directories(_root / "cfg");
    // Text cut off after the comma, as an interrupted write might leave it.
    std::ofstream(_root / "cfg/prefs.json") << "{\"a\":1,";
    // This first access loads the file, finds it broken, logs it and sets it aside.
    EXPECT_FALSE(PreferenceStore::HasKey("a"));
    EXPECT_TRUE(std::filesystem::exists(_root / "cfg/prefs.json.corrupt"));
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(logs[0].find("[Prefs]"), std::string::npos);
    // A later save must write a new file and leave the copy set aside untouched.
    PreferenceStore::SetInt("b", 2);
    PreferenceStore::Save();
    std::ifstream aside(_root / "cfg/prefs.json.corrupt");
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, "{\"a\":1,");
}

TEST(EventBusTest, SubscribePublishUnsubscribeClear) {
    ScopedServices fresh;  // an event bus nobody else subscribed to
    int levels = 0;
    std::vector<int> order;
    EventBus::Publish(ProfileChangedEvent{});  // nobody listens: nothing happens
    // The handlers hold references to locals of this test, so they must not be called once it has
    // returned.
    const auto a = EventBus::Subscribe<LevelUpEvent>([&](const LevelUpEvent& e) {
        levels += e.newLevel;
        order.push_back(1);
    });
    const auto b = EventBus::Subscribe<LevelUpEvent>([&](const LevelUpEvent& e) {
        levels += e.newLevel;
        order.push_back(2);
    });
    EventBus::Publish(LevelUpEvent{3});
    // Both handlers add 3, giving 6; after a leaves, b alone adds 1 and makes 7.
    EXPECT_EQ(levels, 6);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EventBus::Unsubscribe(a);
    EventBus::Publish(LevelUpEvent{1});
    EXPECT_EQ(levels, 7);
    EventBus::Unsubscribe(b);
    EXPECT_EQ(EventBus::HandlerCount<LevelUpEvent>(), 0);

    int currency = 0;
    EventBus::Subscribe<CurrencyChangedEvent>([&](const CurrencyChangedEvent&) { ++currency; });
    EventBus::Subscribe<LevelUpEvent>([&](const LevelUpEvent&) { ++levels; });
    // Clear covers all event types at once, so neither counter moves afterwards.
    EventBus::Clear();
    EventBus::Publish(CurrencyChangedEvent{});
    EventBus::Publish(LevelUpEvent{});
    EXPECT_EQ(currency, 0);
    EXPECT_EQ(levels, 7);
}

TEST(EventBusTest, HandlersMayUnsubscribeDuringAPublication) {
    ScopedServices fresh;
    int calls = 0;
    // Filled in by the later Subscribe; the first handler captures it by reference and so sees the
    // real value.
    EventBus::Subscription second = 0;
    EventBus::Subscribe<ProfileChangedEvent>([&](const ProfileChangedEvent&) {
        ++calls;
        EventBus::Unsubscribe(second);
    });
    second = EventBus::Subscribe<ProfileChangedEvent>([&](const ProfileChangedEvent&) { calls += 100; });
    EventBus::Publish(ProfileChangedEvent{});
    // 101 would mean that the handler removed during the publication was still called.
    EXPECT_EQ(calls, 1);
    EventBus::Clear();
}

TEST(UtcDateTest, TicksAndDates) {
    EXPECT_EQ(UtcDate::Ticks(1970, 1, 1), Clock::UnixEpochTicks);
    // Ticks count from the first day of year 1, which is why the Unix epoch is a large offset and
    // not 0.
    EXPECT_EQ(UtcDate::Ticks(1, 1, 1), 0);
    struct Case {
        int64_t ticks;
        int y, m, d;
    };
    // The cases sit on edges: both ends of the range, a leap day's last second and the midnight
    // right after it.
    for (const Case& c : std::vector<Case>{{0, 1, 1, 1},
                                           {Clock::UnixEpochTicks, 1970, 1, 1},
                                           {UtcDate::Ticks(2024, 2, 29, 23, 59, 59), 2024, 2, 29},
                                           {UtcDate::Ticks(2024, 3, 1), 2024, 3, 1},
                                           {UtcDate::Ticks(9999, 12, 31, 23, 59, 59), 9999, 12, 31}}) {
        const UtcDate date = UtcDate::FromTicks(c.ticks);
        // The number reads as year, month and day: 2024 * 10000 + 2 * 100 + 29 = 20240229.
        EXPECT_EQ(date.Number(), c.y * 10000 + c.m * 100 + c.d) << c.ticks;
    }
    // These are a minute apart but on either side of midnight, so the day number must differ by 1.
    EXPECT_EQ(UtcDate::DayNumber(UtcDate::Ticks(1, 1, 2)) - UtcDate::DayNumber(UtcDate::Ticks(1, 1, 1, 23, 59)), 1);
}

TEST_F(PlatformStoreTest, ResourcesResolveInsideTheirFolder) {
    setenv("KEELWRIGHT_RESOURCES", (_root / "res").c_str(), 1);
    EXPECT_EQ(ResourceFolder::PathOf("KeelWright/ContentCatalog", ".json"), _root / "res/KeelWright/ContentCatalog.json");
    // Joining an absolute path would replace the folder altogether, and "KeelWright/../../x"
    // starts inside it but ends outside. Refused names give an empty path.
    for (const char* bad : {"../secret", "/etc/passwd", "KeelWright/../../x", ""})
        EXPECT_TRUE(ResourceFolder::PathOf(bad, ".json").empty()) << bad;
    EXPECT_EQ(ResourceFolder::ReadText("KeelWright/Missing", ".json").status, ResourceFolder::Status::Missing);
    std::filesystem::create_directories(_root / "res/KeelWright");
    std::ofstream(_root / "res/KeelWright/Online.json") << "{}";
    const auto found = ResourceFolder::ReadText("KeelWright/Online", ".json");
    EXPECT_EQ(found.status, ResourceFolder::Status::Found);
    EXPECT_EQ(found.text, "{}");
    // The fixture does not restore this variable, so the test removes it itself.
    unsetenv("KEELWRIGHT_RESOURCES");
}
