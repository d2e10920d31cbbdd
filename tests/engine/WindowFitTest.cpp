#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/PreferenceStore.h"
#include "engine/RendererChoice.h"
#include "engine/WindowFit.h"

namespace keelwright {
namespace {

// A new window opens inside the display's usable area, in the display's orientation, and large
// enough to read (at least four fifths of the usable height or width, whichever binds).
TEST(WindowFitTest, ANewWindowFitsEachScreenInItsOrientation) {
    struct Case {
        WindowRect usable;
        bool landscape;
        int w, h;  // the expected size
    };
    const Case cases[] = {
        {{0, 0, 1080, 2400}, false, 972, 1728},    // a tall phone-shaped screen
        {{0, 0, 1920, 1080}, true, 1728, 972},     // full HD
        {{0, 0, 1080, 1920}, false, 972, 1728},    // full HD turned
        {{0, 27, 1920, 1053}, true, 1684, 947},    // with a top panel
        {{0, 0, 1366, 768}, true, 1228, 691},
        {{0, 0, 1280, 1024}, true, 1152, 864},     // 5:4 gets a 4:3 window, still landscape
        {{0, 0, 1024, 768}, true, 921, 691},
        {{0, 0, 800, 600}, true, 720, 540},
        {{0, 0, 640, 480}, true, 576, 432},
        {{0, 0, 600, 1024}, false, 540, 921},
        {{0, 0, 768, 1024}, false, 691, 921},      // a portrait tablet: 3:4
        {{1920, 0, 1080, 1920}, false, 972, 1728}, // a second display to the right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usable.w) + "x" + std::to_string(c.usable.h));
        const WindowRect w = WindowFit::Fit(c.usable);
        EXPECT_TRUE(c.usable.Contains(w)) << w.x << "," << w.y << " " << w.w << "x" << w.h;
        EXPECT_EQ(w.w > w.h, c.landscape);
        EXPECT_EQ(w.w, c.w);
        EXPECT_EQ(w.h, c.h);
        // Centred.
        EXPECT_LE(std::abs((w.x - c.usable.x) - (c.usable.x + c.usable.w - w.x - w.w)), 1);
        EXPECT_LE(std::abs((w.y - c.usable.y) - (c.usable.y + c.usable.h - w.y - w.h)), 1);
        // The landscape layout starts at an aspect of 1.16: a landscape window is well past it.
        if (c.landscape) {
            EXPECT_GT(float(w.w) / float(w.h), 1.3f);
        }
    }
}

TEST(WindowFitTest, ARequestedSizeIsKeptAndCentred) {
    EXPECT_EQ(WindowFit::Fit({0, 0, 1920, 1080}, 960, 540), (WindowRect{480, 270, 960, 540}));
    // Larger than the screen: kept as asked, from the area's corner rather than off its edge.
    EXPECT_EQ(WindowFit::Fit({0, 30, 1280, 770}, 1080, 1920), (WindowRect{100, 30, 1080, 1920}));
}

TEST(WindowFitTest, TheLastWindowIsRestoredOnlyInsideAScreen) {
    const std::vector<WindowRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1080, 1920}};
    struct Case {
        std::optional<WindowRect> saved;
        bool restored;
    };
    const Case cases[] = {
        {WindowRect{100, 50, 1200, 700}, true},
        {WindowRect{2000, 100, 900, 1600}, true},    // on the second display
        {WindowRect{1500, 100, 900, 700}, false},    // across both: not wholly inside one
        {WindowRect{-67, 0, 1215, 2160}, false},     // off the left edge
        {WindowRect{3200, 0, 800, 600}, false},      // on a display that is gone
        {WindowRect{10, 10, 200, 150}, false},       // too small to play
        {WindowRect{2147483000, 0, 1000, 1000}, false},  // numbers no screen has, from an edited file
        {WindowRect{100, 50, -1200, 700}, false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto restored = WindowFit::Restore(c.saved, two);
        EXPECT_EQ(restored.has_value(), c.restored) << (c.saved ? c.saved->x : -1);
        if (c.restored) {
            EXPECT_EQ(restored, c.saved);
            EXPECT_EQ(WindowFit::Choose(two, c.saved), *c.saved);
        } else {
            EXPECT_EQ(WindowFit::Choose(two, c.saved), WindowFit::Fit(two[0]));
        }
    }
    // A size on the command line wins over the remembered window; no display at all still opens one.
    EXPECT_EQ(WindowFit::Choose(two, WindowRect{100, 50, 1200, 700}, 960, 540), (WindowRect{480, 270, 960, 540}));
    const WindowRect fallback = WindowFit::Choose({}, std::nullopt);
    EXPECT_GT(fallback.w, 0);
    EXPECT_GT(fallback.h, 0);
}

TEST(WindowFitTest, TheWindowIsRememberedInThePreferences) {
    const auto dir = std::filesystem::temp_directory_path() / ("kw_window_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ::setenv("KEELWRIGHT_CONFIG_DIR", dir.c_str(), 1);
    PreferenceStore::Reload();
    EXPECT_EQ(WindowFit::Load(), std::nullopt);
    WindowFit::Store({30, 40, 1280, 720});
    PreferenceStore::Reload();  // read back from the file
    EXPECT_EQ(WindowFit::Load(), (WindowRect{30, 40, 1280, 720}));
    // A preference file missing one of the four keys restores nothing.
    PreferenceStore::DeleteKey(WindowFit::HeightKey);
    EXPECT_EQ(WindowFit::Load(), std::nullopt);
    ::unsetenv("KEELWRIGHT_CONFIG_DIR");
    PreferenceStore::Reload();
    std::filesystem::remove_all(dir);
}

TEST(RendererChoiceTest, MesasSoftwareRasterisersGetTheSoftwareRenderer) {
    using Kind = RendererChoice::Kind;
    struct Case {
        const char* gl;
        const char* environment;
        const char* preference;
        Kind expected;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", "", Kind::Software},
        {"softpipe", "", "", Kind::Software},
        {"Software Rasterizer", "", "", Kind::Software},
        {"Mesa DRI swrast", "", "", Kind::Software},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", "", Kind::Accelerated},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", "", "", Kind::Accelerated},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "", "", Kind::Accelerated},
        {"", "", "", Kind::Accelerated},  // not OpenGL, or unknown
        // The environment, then the preference, fix the choice either way.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "accelerated", "", Kind::Accelerated},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", "Accelerated", Kind::Accelerated},
        {"Mesa Intel(R) UHD Graphics 620", "SOFTWARE", "accelerated", Kind::Software},
        {"Mesa Intel(R) UHD Graphics 620", "", "software", Kind::Software},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "fast please", "", Kind::Software},  // unknown values are ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(RendererChoice::Choose(c.gl, c.environment, c.preference), c.expected)
            << c.gl << " / " << c.environment << " / " << c.preference;
}

}  // namespace
}  // namespace keelwright
