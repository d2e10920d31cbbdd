#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace keelwright {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// The game's log. Messages carry a bracketed tag of their own ("[Save] write failed: ...").
// Lines go to standard error unless a sink is installed (tests capture them), each one stamped with
// the UTC time and, in a server, the instance that wrote it:
//   2027-01-05T03:52:30.123Z 9f3a51c07be24d10 warning: [Ratings] the ratings database is unreachable
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);

    // Installs a sink; an empty one restores standard error. Returns the previous sink.
    static Sink SetSink(Sink sink);
    // Names this process on every line (a server instance's id); set once at start-up.
    static void SetInstance(std::string instance);

    // The line written for `message` at `at`, without its line break.
    static std::string Line(LogLevel level, std::string_view message, std::chrono::system_clock::time_point at);
};

}  // namespace keelwright
