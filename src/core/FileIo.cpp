#include "core/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstring>
#include <system_error>

namespace keelwright {

namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& path, int err) { return path.string() + ": " + std::strerror(err); }

}  // namespace

FileIo::ReadStatus FileIo::ReadText(const fs::path& path, std::string& text, std::string& error) {
    // Non-blocking, so a FIFO or a device in the file's place never holds the open; only a regular
    // file is then read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return ReadStatus::Missing;
        error = Describe(path, errno);
        return ReadStatus::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? Describe(path, EISDIR) : path.string() + ": not a regular file";
        ::close(fd);
        return ReadStatus::Failed;
    }
    std::string result;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Describe(path, errno);
            ::close(fd);
            return ReadStatus::Failed;
        }
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    text = std::move(result);
    return ReadStatus::Ok;
}

bool FileIo::WriteDurable(const fs::path& path, const std::string& text, std::string& error) {
    // Non-blocking for the same reason as reading: a FIFO in the file's place fails at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        error = Describe(path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path.string() + ": not a regular file";
        ::close(fd);
        return false;
    }
    // An older file of the same name may have been created with wider permissions.
    ::fchmod(fd, 0600);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Describe(path, errno);
            ::close(fd);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        error = Describe(path, errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = Describe(path, errno);
        return false;
    }
    return true;
}

void FileIo::SyncDirectory(const fs::path& directory) {
#ifdef __EMSCRIPTEN__
    // In the browser files live in memory until the page copies them to its IndexedDB store, all
    // changed files in one transaction: asking for that copy is what makes the rename durable.
    EM_ASM({ if (Module["persistFiles"]) Module["persistFiles"](); });
#endif
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool FileIo::Rename(const fs::path& from, const fs::path& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = Describe(from, errno);
        return false;
    }
    return true;
}

bool FileIo::Duplicate(const fs::path& path, const fs::path& copy, std::string& error) {
    fs::path staging = copy;
    staging += ".new";
    ::unlink(staging.c_str());
    if (::link(path.c_str(), staging.c_str()) != 0) {
        // No hard links here: copy the bytes instead.
        std::string text;
        if (ReadText(path, text, error) != ReadStatus::Ok) {
            if (error.empty()) error = Describe(path, ENOENT);
            return false;
        }
        if (!WriteDurable(staging, text, error)) return false;
    }
    return Rename(staging, copy, error);
}

fs::path FileIo::SetAside(const fs::path& path, const std::string& suffix, std::string& error) {
    for (int n = 1; n < 1000; ++n) {
        fs::path target = path;
        target += suffix;
        if (n > 1) target += std::to_string(n);
        std::error_code ec;
        if (fs::exists(target, ec) || ec) continue;
        if (!Rename(path, target, error)) return {};
        return target;
    }
    error = path.string() + ": no free name to keep it aside";
    return {};
}

bool FileIo::EnsureFolder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        if (fs::is_directory(built, ec)) continue;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Describe(built, errno);
            return false;
        }
    }
    return true;
}

}  // namespace keelwright
