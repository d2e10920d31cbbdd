/*
 * Keeps the whole server state as one JSON document on disk. ReadStateFile parses it into a Node,
 * and WriteStateFile dumps a Node to a sibling temporary file that then takes the target's name.
 * Both report a failure through their result and put the reason, with the path, in error.
 */
#include "StateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace keelwright::cloud {

std::optional<Node> ReadStateFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A first start has no file yet; the empty object lets the caller tell that apart from a
        // failure, which is nullopt.
        if (errno == ENOENT) return Node::object();
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The state nests the stored trees two levels down ("databases", the namespace).
    auto state = ParseNode(text.str(), MaxDepth + 2);
    if (!state) error = path + " is not valid JSON, or is nested deeper than the database allows";
    return state;
}

bool WriteStateFile(const std::string& path, const Node& state, std::string& error) {
    // Beside the target, so the rename stays within one file system.
    const std::string temporary = path + ".tmp";
    const std::string text = state.dump();
    // O_TRUNC drops what an interrupted earlier write may have left; 0600 keeps the state readable
    // by its owner alone.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    // write may take fewer bytes than offered, so the loop resumes at the first byte not yet
    // taken.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot write " + temporary + ": " + std::strerror(errno);
            ::close(fd);
            std::remove(temporary.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // The flush has to come before the rename, or a crash could leave the final name on incomplete
    // data. close runs even when fsync failed, so the descriptor is released.
    bool synced = ::fsync(fd) == 0;
    bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        error = "cannot flush " + temporary + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace keelwright::cloud
