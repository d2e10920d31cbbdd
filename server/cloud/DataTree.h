#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace keelwright::cloud {

// One database tree. Objects are kept in key order; the stored tree never holds null children,
// empty objects or arrays (arrays are stored as objects keyed "0", "1", ...).
using Node = nlohmann::json;
using Path = std::vector<std::string>;

// The deepest a stored value may reach, counted in levels below the root.
inline constexpr int MaxDepth = 32;
inline constexpr std::size_t MaxKeyBytes = 768;

// A key may not be empty, longer than 768 bytes, or contain . $ # [ ] / or control characters.
bool ValidKey(std::string_view key);

// Splits a request path ("/a/b%20c.json" without the ".json") into decoded keys. Empty segments
// are skipped. Fails on bad percent escapes and on keys that are not valid after decoding (so
// "..", "%2F" and "%2E" tricks never leave the path they appear in).
std::optional<Path> ParsePath(std::string_view raw);

// Decodes %XX escapes (and '+' as a space when plusIsSpace); nullopt on a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

std::string JoinPath(const Path& path);  // "/a/b", "/" for the root
bool IsPrefix(const Path& prefix, const Path& path);

// The value at path, or nullptr when nothing is stored there.
const Node* Lookup(const Node& root, const Path& path, std::size_t from = 0);

// Stores value at path (null deletes) and removes ancestors left empty.
void Store(Node& root, const Path& path, Node value);

// Turns an incoming value into stored form: arrays become objects, nulls and empty objects
// vanish, {".sv":"timestamp"} becomes nowMs. Returns an error text for an invalid key or a value
// nested deeper than allowed (depth counts the levels already used by the write location).
std::optional<std::string> Normalize(Node& value, int depth, int64_t nowMs);

// Outside JSON text (request bodies, query values, the data file) read in one pass that stops at
// the first level deeper than maxDepth, so hostile nesting is refused before it is built. None
// for text that is not one JSON value; tooDeep tells the two refusals apart.
std::optional<Node> ParseNode(std::string_view text, int maxDepth, bool* tooDeep = nullptr);

// Renders a stored value as the service does: objects whose keys are all small integers are
// written as arrays.
std::string Render(const Node& value, bool pretty = false);
Node ForOutput(const Node& value);

}  // namespace keelwright::cloud
