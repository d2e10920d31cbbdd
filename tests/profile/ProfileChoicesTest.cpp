/*
 * Checks that player choices made through ProfileChoices change the loaded profile and reach
 * storage in exactly one write. SetUp installs a storage that lives in memory, loads a profile
 * through it and only then zeroes the write counter, so a test counts just its own writes. The
 * tests compare the live data in SaveService with a second copy parsed back from the stored text.
 */
#include "profile/ProfileChoices.h"

#include "ProfileFixture.h"
#include "profile/SaveStorage.h"

namespace keelwright {
namespace {

// Counts the writes, so a test sees each choice stored once (and an unchanged one not at all).
class CountingStorage final : public ISaveStorage {
public:
    explicit CountingStorage(int& writes) : _writes(writes) {}
    ReadStatus Read(std::string& json) override {
        json = text;
        // Empty text stands for nothing stored, which is what the Load in SetUp meets.
        return text.empty() ? ReadStatus::NotFound : ReadStatus::Found;
    }
    bool Write(const std::string& json) override {
        text = json;
        ++_writes;
        return true;
    }
    void Delete() override { text.clear(); }
    std::string text;

private:
    // Refers to the fixture's counter, so a test can read and reset the count although SaveService
    // owns the storage.
    int& _writes;
};

class ProfileChoicesTest : public testing::ProfileFixture {
protected:
    void SetUp() override {
        auto storage = std::make_unique<CountingStorage>(writes);
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty. It
        // stays valid only while SaveService keeps this storage.
        stored = storage.get();
        SaveService::SetStorage(std::move(storage));
        SaveService::Load();
        writes = 0;
    }
    // The profile as the storage holds it.
    SaveData Stored() const {
        SaveData d;
        std::string error;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // can't be used in a function that returns one.
        EXPECT_TRUE(SaveData::TryParse(stored->text, d, error)) << error;
        return d;
    }
    int writes = 0;
    CountingStorage* stored = nullptr;
};

TEST_F(ProfileChoicesTest, EachChoiceIsStoredOnce) {
    // The lambdas capture nothing, so they convert to plain function pointers. The cases run in
    // order on one profile: the second moves lastMode from the 1 set by the first back to 0. The
    // volumes 0.25 and 0 are exact in binary, so comparing them with == holds after the trip
    // through text.
    const struct {
        const char* what;
        void (*choose)();
        bool (*check)(const SaveData&);
    } cases[] = {
        {"ranked modern", [] { ProfileChoices::RememberMatch(1, static_cast<int32_t>(MatchType::Ranked)); },
         [](const SaveData& d) { return d.lastMode == 1 && d.lastMatchType == static_cast<int32_t>(MatchType::Ranked); }},
        {"casual classic room", [] { ProfileChoices::RememberMatch(0, static_cast<int32_t>(MatchType::Casual)); },
         [](const SaveData& d) { return d.lastMode == 0 && d.lastMatchType == static_cast<int32_t>(MatchType::Casual); }},
        {"music", [] { ProfileChoices::SetMusicVolume(0.25f); }, [](const SaveData& d) { return d.musicVolume == 0.25f; }},
        {"effects", [] { ProfileChoices::SetSfxVolume(0.0f); }, [](const SaveData& d) { return d.sfxVolume == 0.0f; }},
    };
    for (const auto& c : cases) {
        writes = 0;
        c.choose();
        EXPECT_EQ(writes, 1) << c.what;
        EXPECT_TRUE(c.check(SaveService::Data())) << c.what;
        EXPECT_TRUE(c.check(Stored())) << c.what;
    }
}

TEST_F(ProfileChoicesTest, ImpactMotionTogglesAndReportsTheNewSetting) {
    // The expected values below follow from the setting starting as true, so the test stops here
    // if it doesn't.
    ASSERT_TRUE(SaveService::Data().screenShake);
    EXPECT_FALSE(ProfileChoices::ToggleScreenShake());
    EXPECT_FALSE(Stored().screenShake);
    EXPECT_TRUE(ProfileChoices::ToggleScreenShake());
    EXPECT_TRUE(Stored().screenShake);
    EXPECT_EQ(writes, 2);
}

TEST_F(ProfileChoicesTest, TheTrainingWelcomeIsAcknowledgedOnce) {
    EXPECT_TRUE(ProfileChoices::AcknowledgeTrainingWelcome());
    EXPECT_TRUE(Stored().tutorialWelcomeSeen);
    EXPECT_FALSE(ProfileChoices::AcknowledgeTrainingWelcome());
    // Two calls but one write: the second finds the flag already set, returns false and stores
    // nothing.
    EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace keelwright
