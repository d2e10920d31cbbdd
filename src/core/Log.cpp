/*
 * Sends a log message to one of two places: an installed sink gets the bare level and message,
 * while standard error gets the text built by Line, with time, instance and level label. The sink
 * and the instance name are process-wide statics that the setters replace.
 */
#include "core/Log.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace keelwright {

namespace {

// Built on the first call, so logging also works from the static initialisers of other files.
Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}

std::string& Instance() {
    static std::string instance;
    return instance;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view message) {
    if (const Sink& sink = CurrentSink()) {
        sink(level, message);
        return;
    }
    std::string line = Line(level, message, std::chrono::system_clock::now());
    line.push_back('\n');
    // One write per line, so lines of several threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string Log::Line(LogLevel level, std::string_view message, std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
    // Division truncates toward zero, so a time before 1970 needs one second less: -1 ms gives 0 -
    // 1 = -1 s here and 999 for milli below, which prints as 23:59:59.999.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    const int milli = static_cast<int>((ms % 1000 + 1000) % 1000);
    std::string line(stamp, length);
    line += {'.', static_cast<char>('0' + milli / 100), static_cast<char>('0' + milli / 10 % 10),
             static_cast<char>('0' + milli % 10), 'Z'};
    line.push_back(' ');
    if (!Instance().empty()) line += Instance() + ' ';
    line += level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    line += message;
    return line;
}

Log::Sink Log::SetSink(Sink sink) { return std::exchange(CurrentSink(), std::move(sink)); }

void Log::SetInstance(std::string instance) { Instance() = std::move(instance); }

}  // namespace keelwright
