/*
 * Turns request paths and JSON text into keys and trees, reads and edits those trees, and renders
 * them back to text. ParsePath yields the Path that Lookup and Store walk. Normalize brings a
 * value into stored form and should run before Store, which itself treats only null as a deletion.
 * Render reverses the array conversion on the way out. The functions share no state, so the tree's
 * rules hold only as long as callers keep to that order.
 */
#include "DataTree.h"

#include <algorithm>
#include <charconv>

#include "core/JsonParse.h"

namespace keelwright::cloud {

bool ValidKey(std::string_view key) {
    if (key.empty() || key.size() > MaxKeyBytes) return false;
    // Reading bytes as unsigned keeps UTF-8 bytes from 0x80 up from looking negative and failing
    // the control character test. The size limit counts bytes, not characters.
    for (unsigned char c : key) {
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '.': case '$': case '#': case '[': case ']': case '/': return false;
            default: break;
        }
    }
    return true;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be present: "%4" fails because index 2 is past its end. Decoded
            // bytes are not scanned again, so "%2541" gives "%41".
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
static bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the sequence length; 0 marks a stray
        // continuation byte or an invalid lead.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the payload bits of the lead byte. For C3 A9, length 2 gives the mask
        // 0x1F and the value 3, and the next byte makes it 0xE9.
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length and catches overlong forms: C0 AF decodes to 0x2F, below
        // the 0x80 that two bytes must reach.
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::optional<Path> ParsePath(std::string_view raw) {
    Path path;
    std::size_t start = 0;
    while (start <= raw.size()) {
        std::size_t end = raw.find('/', start);
        if (end == std::string_view::npos) end = raw.size();
        std::string_view segment = raw.substr(start, end - start);
        if (!segment.empty()) {
            // Decoding comes after splitting, so an escaped slash stays inside its segment and
            // ValidKey then refuses it. '+' is an ordinary character in a path.
            auto key = PercentDecode(segment, false);
            if (!key || !ValidKey(*key) || !ValidUtf8(*key)) return std::nullopt;
            path.push_back(std::move(*key));
            if (path.size() > static_cast<std::size_t>(MaxDepth)) return std::nullopt;
        }
        start = end + 1;
    }
    return path;
}

std::string JoinPath(const Path& path) {
    if (path.empty()) return "/";
    std::string text;
    for (const auto& key : path) {
        text += '/';
        text += key;
    }
    return text;
}

bool IsPrefix(const Path& prefix, const Path& path) {
    // The size test must come first, because std::equal would otherwise read past the end of a
    // shorter path. A path is a prefix of itself.
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// from skips leading keys when root is already the node they lead to. The result points into the
// tree, so it must not be used after that part of the tree changes.
const Node* Lookup(const Node& root, const Path& path, std::size_t from) {
    const Node* node = &root;
    for (std::size_t i = from; i < path.size(); ++i) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(path[i]);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node->is_null() ? nullptr : node;
}

void Store(Node& root, const Path& path, Node value) {
    if (path.empty()) {
        root = std::move(value);
        return;
    }
    if (value.is_null()) {
        // Walk down remembering the chain, erase the leaf, then prune empty parents.
        std::vector<Node*> chain{&root};
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            Node* node = chain.back();
            // A missing key or a plain value on the way means there is nothing to delete, and the
            // tree stays as it was.
            if (!node->is_object()) return;
            auto it = node->find(path[i]);
            if (it == node->end()) return;
            chain.push_back(&*it);
        }
        Node* parent = chain.back();
        if (!parent->is_object()) return;
        parent->erase(path.back());
        // Pruning runs from the deepest parent up and stops at the first one that still has
        // children. Deleting a/b/c from {"a":{"b":{"c":1}}} empties b, then a, and finally turns
        // the root into null.
        for (std::size_t i = chain.size() - 1; i > 0; --i) {
            if (!chain[i]->empty()) break;
            chain[i - 1]->erase(path[i - 1]);
        }
        if (root.is_object() && root.empty()) root = nullptr;
        return;
    }
    Node* node = &root;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        // A plain value in the way is replaced by an object, so writing a/b over a=5 drops the 5.
        if (!node->is_object()) *node = Node::object();
        node = &(*node)[path[i]];
    }
    if (!node->is_object()) *node = Node::object();
    (*node)[path.back()] = std::move(value);
}

std::optional<std::string> Normalize(Node& value, int depth, int64_t nowMs) {
    if (value.is_array()) {
        Node object = Node::object();
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Nulls are dropped but the other items keep their index: ["x",null,"z"] becomes
            // {"0":"x","2":"z"}.
            if (!value[i].is_null()) object[std::to_string(i)] = std::move(value[i]);
        }
        value = std::move(object);
    }
    if (!value.is_object()) return std::nullopt;
    // The marker counts only as the sole key. Next to other keys, ".sv" fails ValidKey because of
    // its dot.
    if (value.size() == 1) {
        auto sv = value.find(".sv");
        if (sv != value.end()) {
            if (*sv == "timestamp") {
                value = nowMs;
                return std::nullopt;
            }
            return "Invalid data; unknown server value.";
        }
    }
    // Plain values and the timestamp marker have returned by now, so at depth 32 they still pass
    // while an object with children does not. An empty object passes because the caller removes
    // it.
    if (depth >= MaxDepth && !value.empty()) return "Invalid data; data nested too deeply (the limit is 32 levels).";
    for (auto it = value.begin(); it != value.end();) {
        if (!ValidKey(it.key())) {
            return "Invalid data; couldn't parse key. Key value can't be empty or contain $ # [ ] / or .";
        }
        // Children are normalized before they are tested, so emptiness travels upward:
        // {"a":{"b":null}} ends as null. An error leaves value partly converted, and it should
        // then be discarded.
        if (auto error = Normalize(it.value(), depth + 1, nowMs)) return error;
        if (it.value().is_null() || (it.value().is_object() && it.value().empty())) {
            it = value.erase(it);
        } else {
            ++it;
        }
    }
    if (value.empty()) value = nullptr;
    return std::nullopt;
}

std::optional<Node> ParseNode(std::string_view text, int maxDepth, bool* tooDeep) {
    ParsedJson parsed = ParseJson(text, maxDepth);
    if (tooDeep) *tooDeep = parsed.tooDeep;
    if (!parsed) return std::nullopt;
    return Node(parsed.value);
}

// A key that reads as a canonical non-negative integer ("0", "17", not "07").
static std::optional<long> ArrayIndex(const std::string& key) {
    // Nine digits at most keep the number within a 32-bit long.
    if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
    long index = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return index;
}

static bool ArrayLike(const Node& value) {
    long highest = -1;
    if (value.empty()) return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        auto index = ArrayIndex(it.key());
        if (!index) return false;
        highest = std::max(highest, *index);
    }
    // The keys must fill at least half of the array, which bounds its size. Keys 0 and 3 pass,
    // since 3 < 4, and are written with two nulls between them; keys 0 and 4 stay an object.
    return highest < 2 * static_cast<long>(value.size());
}

static bool HasArrayLike(const Node& value) {
    if (!value.is_object()) return false;
    if (ArrayLike(value)) return true;
    for (const auto& child : value) {
        if (HasArrayLike(child)) return true;
    }
    return false;
}

Node ForOutput(const Node& value) {
    if (!value.is_object()) return value;
    if (ArrayLike(value)) {
        long highest = 0;
        // Keys are sorted as text, with "10" before "2", so the last key need not be the highest.
        for (auto it = value.begin(); it != value.end(); ++it) highest = std::max(highest, *ArrayIndex(it.key()));
        Node array = Node::array();
        // Resizing the underlying vector fills it with nulls, which remain wherever an index has
        // no entry.
        array.get_ref<Node::array_t&>().resize(static_cast<std::size_t>(highest + 1));
        for (auto it = value.begin(); it != value.end(); ++it) array[*ArrayIndex(it.key())] = ForOutput(it.value());
        return array;
    }
    Node object = Node::object();
    for (auto it = value.begin(); it != value.end(); ++it) object[it.key()] = ForOutput(it.value());
    return object;
}

std::string Render(const Node& value, bool pretty) {
    // With nothing to convert, the value is dumped directly, sparing the copy ForOutput makes. The
    // replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
    if (!HasArrayLike(value)) return value.dump(pretty ? 2 : -1, ' ', false, Node::error_handler_t::replace);
    return ForOutput(value).dump(pretty ? 2 : -1, ' ', false, Node::error_handler_t::replace);
}

}  // namespace keelwright::cloud
