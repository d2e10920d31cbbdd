/*
 * Loads a JSON rules document into a tree of rule nodes and judges reads and writes against it.
 * Loading compiles the expressions as it goes, and the first error abandons the whole document. An
 * access check walks the tree from the root along the data path, collects the wildcard bindings
 * that expressions can use, and stops at the first rule that grants. A write must then also pass
 * the .validate rules, which see a view that lays the changes over the untouched tree.
 */
#include "SecurityRules.h"

#include <set>

namespace keelwright::cloud {

using RuleNode = SecurityRules::RuleNode;
using Bindings = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------------------------
// The state after a write.

const Node* ChangedView::Get(const Path& path) const {
    // Three cases: a change at or above the path decides the answer alone, a path clear of all
    // changes is read from the old tree, and a path above some change needs a merged copy.
    bool hasBelow = false;
    for (const auto& change : _changes) {
        if (IsPrefix(change.path, path)) {
            return change.value.is_null() ? nullptr : Lookup(change.value, path, change.path.size());
        }
        if (IsPrefix(path, change.path)) hasBelow = true;
    }
    if (!hasBelow) return Lookup(_before, path);
    std::string key = JoinPath(path);
    // The merge is built once per path and kept, with the returned pointer leading into that
    // cache. A null result is kept too, so an emptied node is not merged again.
    auto cached = _merged.find(key);
    if (cached == _merged.end()) {
        const Node* before = Lookup(_before, path);
        // A plain value cannot hold children, so it gives way to an empty object: with 5 stored at
        // "a", a change to "a/b" makes "a" an object.
        Node merged = before && before->is_object() ? *before : Node::object();
        for (const auto& change : _changes) {
            if (IsPrefix(path, change.path)) {
                // Stored relative to the merged node: for path "a" and a change at "a/b/c", the
                // remaining keys are "b/c".
                Store(merged, Path(change.path.begin() + static_cast<std::ptrdiff_t>(path.size()), change.path.end()),
                      change.value);
            }
        }
        if (merged.is_object() && merged.empty()) merged = nullptr;
        cached = _merged.emplace(key, std::move(merged)).first;
    }
    return cached->second.is_null() ? nullptr : &cached->second;
}

bool ChangedView::Exists(const Path& path) const {
    for (const auto& change : _changes) {
        // A value written below the path proves that it exists, which saves Get() from building a
        // merged copy. Removals prove nothing, so they are left to Get().
        if (path.size() < change.path.size() && IsPrefix(path, change.path) && !change.value.is_null()) return true;
    }
    return Get(path) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading.

namespace {

// Carries a message out of the recursive loading; SecurityRules::Load turns it into its error
// text.
struct LoadError {
    std::string message;
};

std::optional<RuleExpression> ReadExpression(const Node& value, const std::vector<std::string>& variables,
                                             const std::string& where) {
    if (value.is_boolean()) return RuleExpression::Constant(value.get<bool>());
    if (!value.is_string()) throw LoadError{where + " must be a boolean or an expression"};
    std::string error;
    auto expression = RuleExpression::Parse(value.get<std::string>(), variables, error);
    if (!expression) throw LoadError{where + ": " + error};
    return expression;
}

// Rules never reach deeper than the data they guard.
void ReadNode(const Node& object, RuleNode& node, std::vector<std::string>& variables, const std::string& where,
              int depth) {
    if (!object.is_object()) throw LoadError{where + " must be an object"};
    if (depth > MaxDepth) throw LoadError{where + " is nested too deeply"};
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        std::string at = where + "/" + key;
        if (key == ".read") node.read = ReadExpression(*it, variables, at);
        else if (key == ".write") node.write = ReadExpression(*it, variables, at);
        else if (key == ".validate") node.validate = ReadExpression(*it, variables, at);
        else if (key == ".indexOn") {
            if (it->is_string()) {
                node.indexOn.push_back(it->get<std::string>());
            } else if (it->is_array()) {
                for (const auto& item : *it) {
                    if (!item.is_string()) throw LoadError{at + " must list child names"};
                    node.indexOn.push_back(item.get<std::string>());
                }
            } else {
                throw LoadError{at + " must be a name or a list of names"};
            }
        } else if (!key.empty() && key[0] == '.') {
            // Refusing unknown names that begin with a dot makes a misspelt ".write" stop the
            // load, where it would otherwise be taken for a child key.
            throw LoadError{"unknown rule " + at};
        } else if (key[0] == '$') {
            if (!node.wildcard.empty()) throw LoadError{where + " has two wildcards: " + node.wildcard + " and " + key};
            // A name already used higher up is refused because evaluation takes the first binding
            // of that name, so the inner one could not be reached.
            if (key.size() < 2 || std::find(variables.begin(), variables.end(), key) != variables.end()) {
                throw LoadError{"bad or repeated wildcard " + at};
            }
            node.wildcard = key;
            node.wildcardNode = std::make_unique<RuleNode>();
            // The name is in scope only for the rules below this wildcard, so it is added before
            // the recursion and removed after it.
            variables.push_back(key);
            ReadNode(*it, *node.wildcardNode, variables, at, depth + 1);
            variables.pop_back();
        } else {
            if (!ValidKey(key)) throw LoadError{"invalid key " + at};
            ReadNode(*it, node.children[key], variables, at, depth + 1);
        }
    }
}

// Finds the rules for a child key, binding the wildcard when it is the one that matches.
const RuleNode* ChildRules(const RuleNode& node, const std::string& key, Bindings& bindings) {
    auto named = node.children.find(key);
    // A named child wins outright: with both "admin" and "$uid" present, the key "admin" gets none
    // of the rules under "$uid".
    if (named != node.children.end()) return &named->second;
    if (node.wildcardNode) {
        bindings.emplace_back(node.wildcard, key);
        return node.wildcardNode.get();
    }
    return nullptr;
}

// Undoes a ChildRules() call for the same node and key. The condition repeats the case in which
// that call added a binding; the two must change together.
void Unbind(const RuleNode& node, const std::string& key, Bindings& bindings) {
    if (node.children.find(key) == node.children.end() && node.wildcardNode) bindings.pop_back();
}

// One write judged: the tree before it, the view after it, who writes.
class WriteJudge {
public:
    WriteJudge(const Node& tree, const std::vector<Change>& changes, const Node* auth, int64_t now)
        : _before(tree), _after(tree, changes), _changes(changes), _auth(auth), _now(now) {}

    // All changes must be granted before one is validated, and a single refusal rejects them all.
    // Each rule sees newData with the whole set of changes applied.
    bool Allowed(const RuleNode& root) {
        for (const auto& change : _changes) {
            if (!WriteAllowed(root, change)) return false;
        }
        for (const auto& change : _changes) {
            if (!Valid(root, change)) return false;
        }
        return true;
    }

private:
    bool Check(const std::optional<RuleExpression>& rule, const Path& path, const Bindings& bindings) const {
        // No rule means no grant. An absent .validate must not refuse, so callers test for one
        // before they call this.
        if (!rule) return false;
        RuleScope scope{&_before, &_after, _auth, _now, &path, &bindings};
        return rule->Evaluate(scope);
    }

    // A write is granted only by a .write rule at its location or above it, as the hosted
    // service grants it: rules further down never add up to a grant for a parent (an update
    // arrives here already divided into one change per child path).
    bool WriteAllowed(const RuleNode& root, const Change& change) {
        Bindings bindings;
        Path path;
        const RuleNode* node = &root;
        for (std::size_t i = 0;; ++i) {
            // For a change at "rooms/r1" this tries the root, "rooms" and then "rooms/r1". The
            // first grant settles it, so a deeper rule cannot take it back.
            if (Check(node->write, path, bindings)) return true;
            if (i == change.path.size()) return false;
            node = ChildRules(*node, change.path[i], bindings);
            if (!node) return false;
            path.push_back(change.path[i]);
        }
    }

    // Runs .validate at every location the change gives a value: the locations above it (their
    // value changes too) and everything written below it.
    bool Valid(const RuleNode& root, const Change& change) {
        Bindings bindings;
        Path path;
        const RuleNode* node = &root;
        for (std::size_t i = 0;; ++i) {
            std::string key = JoinPath(path);
            // Changes often share parents, so _validated lets each location on the way down be
            // judged once per write. A location with no value after the write is not validated, so
            // removals pass here.
            if (node->validate && _validated.insert(key).second && _after.Get(path) &&
                !Check(node->validate, path, bindings))
                return false;
            if (i == change.path.size()) break;
            node = ChildRules(*node, change.path[i], bindings);
            // With no rules at this key there are none below it either, so nothing is left to
            // validate.
            if (!node) return true;
            path.push_back(change.path[i]);
        }
        return ValidBelow(*node, path, bindings, change.value);
    }

    bool ValidBelow(const RuleNode& node, Path& path, Bindings& bindings, const Node& value) {
        if (!value.is_object()) return true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const RuleNode* child = ChildRules(node, it.key(), bindings);
            // ChildRules() added no binding when it found nothing, so there is none to undo.
            if (!child) continue;
            path.push_back(it.key());
            bool valid = (!child->validate || Check(child->validate, path, bindings)) &&
                         ValidBelow(*child, path, bindings, it.value());
            // Path and bindings are shared with the caller, so they are restored before the result
            // is looked at, on failure too.
            path.pop_back();
            Unbind(node, it.key(), bindings);
            if (!valid) return false;
        }
        return true;
    }

    TreeView _before;
    ChangedView _after;
    const std::vector<Change>& _changes;
    const Node* _auth;
    int64_t _now;
    std::set<std::string> _validated;
};

}  // namespace

std::optional<SecurityRules> SecurityRules::Load(std::string_view text, std::string& error) {
    Node document;
    try {
        // The last argument lets the parser skip comments in the rules file; the one before it
        // makes bad JSON throw.
        document = Node::parse(text, nullptr, true, true);
    } catch (const std::exception& e) {
        error = std::string("the rules are not valid JSON: ") + e.what();
        return std::nullopt;
    }
    // The size test also refuses additional keys beside "rules".
    if (!document.is_object() || !document.contains("rules") || document.size() != 1) {
        error = "the rules file must hold one object with the key \"rules\"";
        return std::nullopt;
    }
    auto root = std::make_shared<RuleNode>();
    std::vector<std::string> variables;
    try {
        ReadNode(document["rules"], *root, variables, "rules", 0);
    } catch (const LoadError& e) {
        error = e.message;
        return std::nullopt;
    }
    SecurityRules rules;
    rules._root = std::move(root);
    return rules;
}

// Tries each .read from the root down to the path, and one grant is enough. Rules below the path
// are not consulted, so a readable child does not open its parent.
bool SecurityRules::CanRead(const Path& path, const Node& tree, const Node* auth, int64_t now) const {
    TreeView view(tree);
    Bindings bindings;
    Path location;
    const RuleNode* node = _root.get();
    for (std::size_t i = 0;; ++i) {
        if (node->read) {
            RuleScope scope{&view, nullptr, auth, now, &location, &bindings};
            if (node->read->Evaluate(scope)) return true;
        }
        if (i == path.size()) return false;
        node = ChildRules(*node, path[i], bindings);
        if (!node) return false;
        location.push_back(path[i]);
    }
}

bool SecurityRules::CanWrite(const std::vector<Change>& changes, const Node& tree, const Node* auth, int64_t now) const {
    // Made anew for each write, because it remembers merged nodes and validated locations that
    // hold for these changes only.
    WriteJudge judge(tree, changes, auth, now);
    return judge.Allowed(*_root);
}

bool SecurityRules::HasIndex(const Path& location, const std::string& child) const {
    Bindings bindings;
    const RuleNode* node = _root.get();
    for (const auto& key : location) {
        node = ChildRules(*node, key, bindings);
        if (!node) return false;
    }
    // Only the list at this exact location counts; indexes declared higher up are not inherited.
    return std::find(node->indexOn.begin(), node->indexOn.end(), child) != node->indexOn.end();
}

}  // namespace keelwright::cloud
