/*
 * Runs WriteGallery into a temporary directory and compares the files on disk with the counts in
 * its report and with the src links in index.html. A second test compares the packaged icon with a
 * freshly painted one, byte by byte within a small tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

#include "assetsgen/Gallery.h"
#include "assetsgen/MediaFiles.h"

namespace keelwright {
namespace {

TEST(Gallery, WritesEveryPictureAndSoundItCountsUnderItsOwnName) {
    // The process id keeps parallel runs apart. The directory is removed first because ids are
    // reused, and leftover files would upset the counts.
    const auto dir = std::filesystem::temp_directory_path() / ("keelwright_gallery_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const GalleryReport report = WriteGallery(dir);
    ASSERT_TRUE(report.ok) << report.error;

    int png = 0, wav = 0;
    std::set<std::string> folded;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        png += ext == ".png";
        wav += ext == ".wav";
        std::string name = entry.path().filename().string();
        // Names that differ only in case would overwrite each other on a case-insensitive file
        // system. The cast is needed because tolower is undefined for a negative char.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(folded.insert(name).second) << "two files differ only in case: " << name;
    }
    EXPECT_GT(report.images, 150);
    EXPECT_EQ(png, report.images);
    EXPECT_EQ(wav, report.sounds);

    // Every file the page shows exists.
    std::ifstream in(dir / "index.html");
    std::stringstream html;
    html << in.rdbuf();
    const std::string page = html.str();
    const std::regex src("src=\"([^\"]+)\"");
    int shown = 0;
    // The iterator refers into page, which must therefore be a named string that lives through the
    // loop. Group 1 is the text between the quotes.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), src); it != std::sregex_iterator(); ++it, ++shown)
        EXPECT_TRUE(std::filesystem::exists(dir / (*it)[1].str())) << (*it)[1].str();
    // A lower bound, since the page may show one file more than once.
    EXPECT_GE(shown, report.images + report.sounds);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace keelwright

namespace keelwright {
namespace {

// The packaged desktop icon is the one the game paints: regenerate it with `keelwright --gallery
// DIR` (DIR/keelwright.icon.png) when the painting changes.
TEST(Gallery, ThePackagedIconIsTheOneTheGamePaints) {
    const auto packaged = LoadPng(std::filesystem::path(KW_SOURCE_DIR) / "packaging/linux/org.keelwright.KeelWright.png");
    ASSERT_TRUE(packaged.has_value());
    const CpuImage painted = AppIcon(AppIconSize);
    ASSERT_EQ(packaged->Width(), painted.Width());
    ASSERT_EQ(packaged->Height(), painted.Height());
    int worst = 0;
    // The sizes asserted above make one index valid in both images. Bytes are widened to int so
    // that a difference can be negative before abs.
    for (size_t i = 0; i < painted.Pixels().size(); ++i)
        worst = std::max(worst, std::abs(int(painted.Pixels()[i]) - int(packaged->Pixels()[i])));
    EXPECT_LE(worst, 2);  // rounding of another optimisation level
    // Opaque inside, clear at the corners.
    EXPECT_EQ(painted.AtTopDown(128, 128)[3], 255);
    EXPECT_EQ(painted.AtTopDown(0, 0)[3], 0);
}

}  // namespace
}  // namespace keelwright
