#pragma once

#include <filesystem>
#include <string>

namespace keelwright {

// Small POSIX file helpers for data that must survive crashes: durable private writes, reads
// that tell absence from failure, and keeping a damaged file aside instead of deleting it.
class FileIo {
public:
    enum class ReadStatus { Ok, Missing, Failed };

    // Reads a whole regular file; anything else in its place (a folder, a FIFO, a device) is Failed.
    static ReadStatus ReadText(const std::filesystem::path& path, std::string& text, std::string& error);
    // Creates or truncates `path` with mode 0600, writes all of `text` and flushes it to the disk.
    static bool WriteDurable(const std::filesystem::path& path, const std::string& text, std::string& error);
    // Flushes a directory so renames inside it survive a crash; failures are ignored.
    static void SyncDirectory(const std::filesystem::path& directory);
    // Atomically replaces `to` with `from`.
    static bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
    // Makes `copy` hold what `path` holds (a hard link, else a durable copy), atomically replacing it.
    static bool Duplicate(const std::filesystem::path& path, const std::filesystem::path& copy, std::string& error);
    // Renames `path` to the first free name of the form path + suffix, path + suffix + "2", ...;
    // returns the new name, or an empty path on failure.
    static std::filesystem::path SetAside(const std::filesystem::path& path, const std::string& suffix,
                                          std::string& error);
    // Creates a folder and its parents (mode 0700 for the ones it creates).
    static bool EnsureFolder(const std::filesystem::path& folder, std::string& error);
};

}  // namespace keelwright
