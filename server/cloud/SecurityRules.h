#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RuleExpression.h"

namespace keelwright::cloud {

// One write location and the value stored there afterwards (null deletes).
struct Change {
    Path path;
    Node value;
};

// The database after a set of changes, seen without copying the tree: locations at or below a
// change read from the change, ancestors of a change are merged on demand.
class ChangedView final : public DataView {
public:
    ChangedView(const Node& before, const std::vector<Change>& changes) : _before(before), _changes(changes) {}
    const Node* Get(const Path& path) const override;
    // Answered without merging when a change stores a value below path.
    bool Exists(const Path& path) const override;

private:
    const Node& _before;
    const std::vector<Change>& _changes;
    mutable std::map<std::string, Node> _merged;
};

class TreeView final : public DataView {
public:
    explicit TreeView(const Node& tree) : _tree(tree) {}
    const Node* Get(const Path& path) const override { return Lookup(_tree, path); }

private:
    const Node& _tree;
};

// The security rules of a database: .read and .write grant access for a location and everything
// below it (a grant cannot be taken back further down, and grants below a location never grant
// the location itself; an update is judged child path by child path), .validate checks each written location
// with a value (it does not cascade and is not run on deletes), .indexOn names the children that
// queries may order by, and "$name" keys match any key and bind it.
class SecurityRules {
public:
    struct RuleNode {
        std::optional<RuleExpression> read, write, validate;
        std::vector<std::string> indexOn;
        std::map<std::string, RuleNode, std::less<>> children;
        std::string wildcard;  // "$code", empty when the level has none
        std::unique_ptr<RuleNode> wildcardNode;
    };

    // Reads a rules file: a JSON object {"rules": {...}}, with // and /* */ comments allowed.
    static std::optional<SecurityRules> Load(std::string_view text, std::string& error);

    bool CanRead(const Path& path, const Node& tree, const Node* auth, int64_t now) const;
    // Judges a write of all changes at once against the state after them.
    bool CanWrite(const std::vector<Change>& changes, const Node& tree, const Node* auth, int64_t now) const;
    // Whether the rules at location index the child path (".value" for ordering by value).
    bool HasIndex(const Path& location, const std::string& child) const;

private:
    std::shared_ptr<const RuleNode> _root;
};

}  // namespace keelwright::cloud
