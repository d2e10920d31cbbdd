#pragma once

#include <functional>
#include <string_view>

namespace keelwright {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

// The game's log. Messages carry a bracketed tag of their own ("[Save] write failed: ...").
// Lines go to standard error unless a sink is installed (tests capture them).
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Write(LogLevel level, std::string_view message);

    // Installs a sink; an empty one restores standard error. Returns the previous sink.
    static Sink SetSink(Sink sink);
};

}  // namespace keelwright
