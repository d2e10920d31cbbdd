/*
 * Finds the folder of packed resources and reads text files from it. ReadText gets a full path
 * from PathOf, which checks the relative path and puts it under Root; Root takes the environment
 * variable or else the first existing directory among Candidates. The search runs again on each
 * call, and only the warning is remembered.
 */
#include "core/ResourceFolder.h"

#include "core/Log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace keelwright {

namespace fs = std::filesystem;

#ifndef KW_RESOURCES_FROM_BINDIR
#define KW_RESOURCES_FROM_BINDIR "../share/keelwright"
#endif

std::string_view ResourceFolder::InstalledRelativeToExecutable() { return KW_RESOURCES_FROM_BINDIR; }

std::vector<fs::path> ResourceFolder::Candidates(const fs::path& executableDir, const fs::path& workingDir) {
    // The order is the priority, since Find returns the first directory that exists. With the
    // default macro, /opt/kw/bin gives /opt/kw/bin/resources, /opt/kw/share/keelwright and
    // /opt/kw/resources.
    std::vector<fs::path> out{executableDir / "resources",
                              (executableDir / InstalledRelativeToExecutable()).lexically_normal(),
                              executableDir.parent_path() / "resources"};
    if (!workingDir.empty()) out.push_back(workingDir / "resources");
    return out;
}

std::optional<fs::path> ResourceFolder::Find(const fs::path& executableDir, const fs::path& workingDir) {
    std::error_code ec;
    for (const auto& candidate : Candidates(executableDir, workingDir))
        if (fs::is_directory(candidate, ec)) return candidate;
    return std::nullopt;
}

fs::path ResourceFolder::Root() {
    // Used as given, without checking that the folder exists; an empty value counts as unset.
    if (const char* env = std::getenv("KEELWRIGHT_RESOURCES"); env && *env) return fs::path(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path working = fs::current_path(ec);
    if (ec) working.clear();
    // exe is empty when the link could not be read; the working directory then stands in for the
    // executable's.
    const fs::path exeDir = exe.empty() ? working : exe.parent_path();
    if (auto found = Find(exeDir, working)) return *found;
    const std::vector<fs::path> candidates = Candidates(exeDir, working);
    // Said once: every packed resource (the Hebrew table among them) is then missing.
    static bool reported = false;
    if (!reported) {
        reported = true;
        std::string looked;
        for (const auto& candidate : candidates) looked += (looked.empty() ? "" : ", ") + candidate.string();
        Log::Warning("[Resources] no resource folder found (looked in " + looked +
                     "); set KEELWRIGHT_RESOURCES to the game's resources");
    }
    // Index 0 exists even when working is empty, because Candidates starts with three fixed
    // entries.
    return candidates[0];
}

fs::path ResourceFolder::PathOf(std::string_view resourcePath, std::string_view extension) {
    const fs::path relative(resourcePath);
    // An absolute right-hand side of the / operator replaces the left: Root() / "/etc/x" would be
    // /etc/x, outside the resources.
    if (resourcePath.empty() || relative.is_absolute() || relative.has_root_name()) return {};
    for (const auto& part : relative)
        if (part == ".." || part == ".") return {};
    fs::path file = Root() / relative;
    // Appends the text as it is, so the extension brings its own dot, and a dot in the name stays:
    // a.b with .txt gives a.b.txt.
    file += extension;
    return file;
}

ResourceFolder::Text ResourceFolder::ReadText(std::string_view resourcePath, std::string_view extension) {
    Text result;
    const fs::path file = PathOf(resourcePath, extension);
    if (file.empty()) {
        result.status = Status::Failed;
        result.error = "not a resource path: " + std::string(resourcePath);
        return result;
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        // exists returns false both for an absent file and for a failed query; only ec tells them
        // apart.
        result.status = ec ? Status::Failed : Status::Missing;
        if (ec) result.error = file.string() + ": " + ec.message();
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // Streaming an empty file sets the fail bit on text, not on in, so an empty file still counts
    // as Found.
    if (!in || in.bad()) {
        result.status = Status::Failed;
        result.error = file.string() + ": cannot be read";
        return result;
    }
    result.status = Status::Found;
    result.text = std::move(text).str();
    return result;
}

}  // namespace keelwright
