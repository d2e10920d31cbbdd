#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Log.h"
#include "engine/Resources.h"
#include "engine/Texture.h"

namespace keelwright {
namespace {

// Engine errors go through the one log, so a test (or the game's own sink) sees them.
TEST(EngineLog, ErrorsReachTheInstalledSink) {
    std::vector<std::pair<LogLevel, std::string>> lines;
    Log::SetSink([&](LogLevel level, std::string_view m) { lines.emplace_back(level, std::string(m)); });
    EXPECT_FALSE(Resources::Locate("../outside"));
    const auto fallback = Texture::FromPixels(4, 4, std::vector<uint8_t>(7), false, "broken");
    Log::SetSink({});

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, LogLevel::Warning);
    EXPECT_EQ(lines[0].second, "[Resources] refused name \"../outside\"");
    EXPECT_EQ(lines[1].second, "[Texture] bad pixel buffer for broken (4x4, 7 bytes)");
    EXPECT_EQ(fallback->Width(), 1);
}

}  // namespace
}  // namespace keelwright
