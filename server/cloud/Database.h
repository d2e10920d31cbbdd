#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "Query.h"
#include "SecurityRules.h"

namespace keelwright::cloud {

struct DbRequest {
    std::string method;  // GET, PUT, POST, PATCH, DELETE
    std::string ns;      // the namespace (each one is a separate tree)
    Path path;
    std::map<std::string, std::string> params;  // decoded query parameters
    std::string body;
    const Node* auth = nullptr;  // the signed-in account, null when signed out
    int64_t now = 0;
};

struct DbReply {
    int status = 200;
    std::string body;
    bool changed = false;  // the tree was modified
};

// The database's REST semantics over one tree per namespace. Every request is judged by the
// security rules on the state the previous request left, so requests applied one after another
// are ordered and cannot interleave.
class Database {
public:
    explicit Database(SecurityRules rules) : _rules(std::move(rules)) {}

    DbReply Handle(const DbRequest& request);

    const Node& Tree(const std::string& ns) const;
    const std::map<std::string, Node>& Trees() const { return _trees; }
    void SetTree(const std::string& ns, Node tree);

    static DbReply Error(int status, const std::string& message);

private:
    DbReply Read(const DbRequest& request, const Node& tree);
    DbReply Write(const DbRequest& request, std::vector<Change> changes, std::string echo);
    std::string PushKey(int64_t now);

    SecurityRules _rules;
    std::map<std::string, Node> _trees;
    int64_t _lastPushTime = -1;
    std::array<int, 12> _lastPushRandom{};
};

}  // namespace keelwright::cloud
