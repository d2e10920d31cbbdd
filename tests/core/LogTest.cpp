/*
 * Fixes the exact text of a log line: the stamp, the instance if one is set, the level for
 * warnings and errors, then the message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/Log.h"

namespace keelwright {
namespace {

using namespace std::chrono;

// Lines from several machines are merged by their stamps: UTC with milliseconds, then the instance.
TEST(Log, LinesCarryTheUtcTimeAndTheInstance) {
    const system_clock::time_point at = sys_days{year{2027} / January / 5} + hours{3} + minutes{52} + seconds{30} +
                                        milliseconds{7};
    Log::SetInstance("");
    EXPECT_EQ(Log::Line(LogLevel::Info, "[Server] listening", at), "2027-01-05T03:52:30.007Z [Server] listening");
    Log::SetInstance("9f3a51c07be24d10");
    EXPECT_EQ(Log::Line(LogLevel::Warning, "[Ratings] unreachable", at),
              "2027-01-05T03:52:30.007Z 9f3a51c07be24d10 warning: [Ratings] unreachable");
    // 30.007 s plus 993 ms carries into the next second, and the milliseconds still take three
    // digits.
    EXPECT_EQ(Log::Line(LogLevel::Error, "[Save] failed", at + milliseconds{993}),
              "2027-01-05T03:52:31.000Z 9f3a51c07be24d10 error: [Save] failed");
    // The instance outlives this test, so it is cleared for those that run later.
    Log::SetInstance("");
}

}  // namespace
}  // namespace keelwright
