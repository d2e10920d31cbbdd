// scripts/desktop-entry: the Exec key it writes gives back the program's path exactly, whatever
// characters the path holds, and a path that cannot be written, or names no program, is refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the script's --print mode on `program`: the entry, or nullopt when it refused.
std::optional<std::string> Print(const fs::path& program) {
    const fs::path out = fs::temp_directory_path() / ("kw-entry-" + std::to_string(::getpid()));
    {
        std::ofstream arg(out.string() + ".arg", std::ios::binary);
        arg << program.string();
    }
    // The path goes through a file, so no shell ever reads it as words.
    const std::string command = "bash '" KW_SOURCE_DIR "/scripts/desktop-entry' --print \"$(cat '" + out.string() +
                                ".arg')\" >'" + out.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    fs::remove(out);
    fs::remove(out.string() + ".arg");
    if (status != 0) return std::nullopt;
    return text;
}

// The Exec value's first argument, read back as a desktop would: the string escapes first, then
// the quoting, then %% as %.
std::optional<std::string> FirstArgument(const std::string& entry) {
    const size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return std::nullopt;
    const std::string value = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            unescaped += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else {
            unescaped += value[i];
        }
    }
    if (unescaped.empty() || unescaped[0] != '"') return std::nullopt;
    std::string arg;
    size_t i = 1;
    for (; i < unescaped.size() && unescaped[i] != '"'; ++i) {
        if (unescaped[i] == '\\' && i + 1 < unescaped.size()) {
            const char c = unescaped[++i];
            if (c != '"' && c != '`' && c != '$' && c != '\\') return std::nullopt;  // not a quoting escape
            arg += c;
        } else if (unescaped[i] == '`' || unescaped[i] == '$') {
            return std::nullopt;  // reserved characters must be escaped inside quotes
        } else if (unescaped[i] == '%') {
            if (i + 1 >= unescaped.size() || unescaped[i + 1] != '%') return std::nullopt;  // a field code
            arg += '%';
            ++i;
        } else {
            arg += unescaped[i];
        }
    }
    if (i >= unescaped.size() || unescaped.substr(i) != "\" %u") return std::nullopt;
    return arg;
}

TEST(DesktopEntry, TheExecArgumentGivesBackEveryPathExactly) {
    const fs::path base = fs::temp_directory_path() / ("kw-entry-dir-" + std::to_string(::getpid()));
    for (const std::string dir : {"plain", "with space", "quote\"d", "dollar$HOME", "back`tick`", "fifty%u",
                                  "back\\slash", "all \"$`%\\ of them"}) {
        SCOPED_TRACE(dir);
        const fs::path program = base / dir / "keelwright";
        fs::create_directories(program.parent_path());
        { std::ofstream(program) << "#!/bin/sh\n"; }
        fs::permissions(program, fs::perms::owner_all);
        const auto entry = Print(program);
        ASSERT_TRUE(entry);
        EXPECT_EQ(FirstArgument(*entry), fs::canonical(program).string()) << *entry;
    }
    // A line break cannot be written into the entry; a missing program is not registered.
    const fs::path broken = base / "line\nbreak" / "keelwright";
    fs::create_directories(broken.parent_path());
    { std::ofstream(broken) << "#!/bin/sh\n"; }
    fs::permissions(broken, fs::perms::owner_all);
    EXPECT_FALSE(Print(broken));
    EXPECT_FALSE(Print(base / "missing" / "keelwright"));
    fs::remove_all(base);
}

}  // namespace
