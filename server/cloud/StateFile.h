#pragma once

#include <optional>
#include <string>

#include "DataTree.h"

namespace keelwright::cloud {

// The --data file. Reading a missing file gives an empty object; a file that cannot be read or
// parsed is an error (it is never overwritten then). Writing goes to FILE.tmp, is flushed to disk
// and renamed over FILE, so a crash leaves either the old or the new state.
std::optional<Node> ReadStateFile(const std::string& path, std::string& error);
bool WriteStateFile(const std::string& path, const Node& state, std::string& error);

}  // namespace keelwright::cloud
