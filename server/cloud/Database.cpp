/*
 * Answers REST requests against one JSON tree per namespace. Handle sends a GET to Read; for the
 * other methods it builds a list of changes and the text to echo, then passes both to Write.
 * Parsing, depth and overlap checks come before Write, and Write asks the rules about the whole
 * list before it stores anything, so a refused request leaves the trees as they were. A namespace
 * that a write leaves without data loses its map entry.
 */
#include "Database.h"

#include "SecureRandom.h"

namespace keelwright::cloud {

namespace {

// A null node with static lifetime, so Tree can return a reference even for a namespace that has
// no entry.
const Node EmptyTree;

bool Silent(const DbRequest& request) {
    auto print = request.params.find("print");
    return print != request.params.end() && print->second == "silent";
}

bool Pretty(const DbRequest& request) {
    auto print = request.params.find("print");
    return print != request.params.end() && print->second == "pretty";
}

}  // namespace

// Messages can carry text from the request, such as a path or an index name. A strict dump throws
// on invalid UTF-8, so bad bytes are replaced instead.
DbReply Database::Error(int status, const std::string& message) {
    Node body = Node::object();
    body["error"] = message;
    return {status, body.dump(-1, ' ', false, Node::error_handler_t::replace), false};
}

// The reference points into the map. It stops being valid when SetTree or Write erases the
// namespace, so it must not be kept across requests.
const Node& Database::Tree(const std::string& ns) const {
    auto it = _trees.find(ns);
    return it == _trees.end() ? EmptyTree : it->second;
}

void Database::SetTree(const std::string& ns, Node tree) {
    if (tree.is_null()) _trees.erase(ns);
    else _trees[ns] = std::move(tree);
}

DbReply Database::Handle(const DbRequest& request) {
    const Node& tree = Tree(request.ns);
    if (request.method == "GET") return Read(request, tree);
    if (request.method != "PUT" && request.method != "POST" && request.method != "PATCH" && request.method != "DELETE") {
        return Error(405, "Method not allowed");
    }

    Node value;
    if (request.method != "DELETE") {
        // Excess nesting is tested before the general parse failure so that it gets its own
        // message.
        bool tooDeep = false;
        auto parsed = ParseNode(request.body, MaxDepth, &tooDeep);
        if (tooDeep) return Error(400, "Invalid data; data nested too deeply (the limit is 32 levels).");
        if (!parsed) return Error(400, "Invalid data; couldn't parse JSON object, array, or value.");
        value = std::move(*parsed);
    }
    std::vector<Change> changes;
    std::string echo;
    if (request.method == "DELETE") {
        // A null value stands for removal; Write compares and stores it like any other change.
        changes.push_back({request.path, nullptr});
        echo = "null";
    } else if (request.method == "PUT" || request.method == "POST") {
        Path path = request.path;
        // The new key is added before the depth check and counts towards it: a POST to a location
        // already MaxDepth keys deep is refused.
        if (request.method == "POST") path.push_back(PushKey(request.now));
        if (static_cast<int>(path.size()) > MaxDepth) return Error(400, "Invalid path: too deep");
        if (auto error = Normalize(value, static_cast<int>(path.size()), request.now)) return Error(400, *error);
        // The echo must be built here, after Normalize has worked on the value and before path and
        // value are moved into the change list.
        if (request.method == "POST") {
            Node name = Node::object();
            name["name"] = path.back();
            echo = name.dump();
        } else {
            echo = Render(value, Pretty(request));
        }
        changes.push_back({std::move(path), std::move(value)});
    } else {  // PATCH: each key is a path below the location, written at once
        // An empty object passes this check and gives an empty change list, so Write changes
        // nothing.
        if (!value.is_object()) return Error(400, "Invalid data; couldn't parse JSON object.");
        Node reply = Node::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            auto relative = ParsePath(it.key());
            if (!relative || relative->empty()) {
                return Error(400, "Invalid data; couldn't parse key. Key value can't be empty or contain $ # [ ] / or .");
            }
            Path path = request.path;
            path.insert(path.end(), relative->begin(), relative->end());
            if (static_cast<int>(path.size()) > MaxDepth) return Error(400, "Invalid path: too deep");
            Node child = it.value();
            if (auto error = Normalize(child, static_cast<int>(path.size()), request.now)) return Error(400, *error);
            // Two paths where one contains the other would make the result depend on the order of
            // storing. "a" with "a/b" is refused, while "a/b" with "a/c" is accepted.
            for (const auto& other : changes) {
                if (IsPrefix(other.path, path) || IsPrefix(path, other.path)) {
                    return Error(400, "Invalid data; paths in one update may not overlap: " + JoinPath(other.path) +
                                          " and " + JoinPath(path));
                }
            }
            // The reply keeps the key as the client wrote it, so "a/b" stays one member and is not
            // nested. The child is copied here because the next line moves it away.
            reply[it.key()] = child;
            changes.push_back({std::move(path), std::move(child)});
        }
        echo = Render(reply, Pretty(request));
    }
    return Write(request, std::move(changes), std::move(echo));
}

DbReply Database::Read(const DbRequest& request, const Node& tree) {
    std::string error;
    auto query = Query::Parse(request.params, error);
    // Parse returns nullopt both for a plain read and for a malformed query, so the error text has
    // to be tested before the result is used.
    if (!error.empty()) return Error(400, error);
    if (!_rules.CanRead(request.path, tree, request.auth, request.now)) return Error(401, "Permission denied");
    const Node* value = Lookup(tree, request.path);
    if (query) {
        std::string index = query->order == Query::Order::Key     ? ""
                            : query->order == Query::Order::Value ? ".value"
                                                                  : query->childName;
        if (!index.empty() && !_rules.HasIndex(request.path, index)) {
            return Error(400, "Index not defined, add \".indexOn\": \"" + index + "\", for path \"" +
                                  JoinPath(request.path) + "\", to the rules");
        }
        if (Silent(request)) return {204, "", false};
        return {200, query->Run(value, Pretty(request)), false};
    }
    if (Silent(request)) return {204, "", false};
    auto shallow = request.params.find("shallow");
    // Replaces nested objects with true and keeps other values: {"a":{"b":1},"c":5} is sent as
    // {"a":true,"c":5}. A location that holds no object falls through to the normal read.
    if (shallow != request.params.end() && shallow->second == "true" && value && value->is_object()) {
        Node keys = Node::object();
        for (auto it = value->begin(); it != value->end(); ++it) keys[it.key()] = it->is_object() ? Node(true) : *it;
        return {200, keys.dump(Pretty(request) ? 2 : -1), false};
    }
    return {200, value ? Render(*value, Pretty(request)) : "null", false};
}

DbReply Database::Write(const DbRequest& request, std::vector<Change> changes, std::string echo) {
    auto treeIt = _trees.find(request.ns);
    const Node& before = treeIt == _trees.end() ? EmptyTree : treeIt->second;
    if (!_rules.CanWrite(changes, before, request.auth, request.now)) return Error(401, "Permission denied");
    bool changed = false;
    // This creates a null entry for a new namespace, which is erased below if nothing was stored.
    // From here on before may be the very tree being modified, so it no longer shows the old
    // state.
    Node& tree = _trees[request.ns];
    for (auto& change : changes) {
        const Node* old = Lookup(tree, change.path);
        // The first half catches a value appearing or disappearing, the second a value replaced by
        // a different one. Deleting something absent, or storing an equal value, leaves changed as
        // it was.
        if ((old == nullptr) != change.value.is_null() || (old && *old != change.value)) {
            changed = true;
            Store(tree, change.path, std::move(change.value));
        }
    }
    if (tree.is_null() || (tree.is_object() && tree.empty())) _trees.erase(request.ns);
    if (Silent(request)) return {204, "", changed};
    return {200, std::move(echo), changed};
}

std::string Database::PushKey(int64_t now) {
    // Eight characters of time, then twelve random ones; keys made in the same millisecond count
    // up from the previous one so they still sort in creation order.
    static constexpr std::string_view chars = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // Adds one to a twelve-digit base 64 number, carrying leftwards: an ending of 5, 63 becomes 6,
    // 0. The alphabet is in ASCII order, so a larger digit also sorts later as text.
    if (now == _lastPushTime) {
        int i = 11;
        for (; i >= 0 && _lastPushRandom[static_cast<std::size_t>(i)] == 63; --i) _lastPushRandom[static_cast<std::size_t>(i)] = 0;
        if (i >= 0) ++_lastPushRandom[static_cast<std::size_t>(i)];
    } else {
        std::string random = RandomText(12, chars);
        for (std::size_t i = 0; i < 12; ++i) _lastPushRandom[i] = static_cast<int>(chars.find(random[i]));
        _lastPushTime = now;
    }
    std::string key(20, '-');
    // A negative time would give negative remainders and index outside the alphabet, hence the
    // clamp to 0.
    int64_t time = now < 0 ? 0 : now;
    // Writes base 64 digits from the right, padded with '-', the digit for zero. A time of 65 is
    // digits 1 and 1, giving "------00". The fixed width makes text order follow time order.
    for (int i = 7; i >= 0; --i) {
        key[static_cast<std::size_t>(i)] = chars[static_cast<std::size_t>(time % 64)];
        time /= 64;
    }
    for (std::size_t i = 0; i < 12; ++i) key[8 + i] = chars[static_cast<std::size_t>(_lastPushRandom[i])];
    return key;
}

}  // namespace keelwright::cloud
