#include "core/ResourceFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace keelwright {

namespace fs = std::filesystem;

fs::path ResourceFolder::Root() {
    if (const char* env = std::getenv("KEELWRIGHT_RESOURCES"); env && *env) return fs::path(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path exeDir = ec ? fs::current_path(ec) : exe.parent_path();
    // Beside the executable's folder (<folder>/bin/keelwright -> <folder>/resources), then inside
    // it, then in the working folder: the same order as the engine's resource loader.
    const fs::path candidates[] = {exeDir.parent_path() / "resources", exeDir / "resources",
                                   fs::current_path(ec) / "resources"};
    for (const auto& candidate : candidates)
        if (fs::is_directory(candidate, ec)) return candidate;
    return candidates[0];
}

fs::path ResourceFolder::PathOf(std::string_view resourcePath, std::string_view extension) {
    const fs::path relative(resourcePath);
    if (resourcePath.empty() || relative.is_absolute() || relative.has_root_name()) return {};
    for (const auto& part : relative)
        if (part == ".." || part == ".") return {};
    fs::path file = Root() / relative;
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
        result.status = ec ? Status::Failed : Status::Missing;
        if (ec) result.error = file.string() + ": " + ec.message();
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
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
