#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "DataTree.h"

namespace keelwright::cloud {

// A filtered read: children ordered by key, by value or by a child's value, cut by bounds and
// limits. Ordering follows the service: keys that read as 32-bit integers come first by value,
// then the other keys as text; values order null, false, true, numbers, text, objects, with the
// key breaking ties.
struct Query {
    enum class Order { Key, Value, Child };
    Order order = Order::Key;
    Path child;              // for Order::Child
    std::string childName;   // as written, for the index check
    std::optional<Node> startAt, endAt, startAfter, endBefore;
    std::optional<std::size_t> limitToFirst, limitToLast;

    // Reads the query parameters (values still JSON text). Returns nullopt when the request has
    // none; sets error when they are malformed.
    static std::optional<Query> Parse(const std::map<std::string, std::string>& params, std::string& error);

    // The selected children of value, in query order.
    std::string Run(const Node* value, bool pretty) const;
};

int CompareKeys(const std::string& a, const std::string& b);
int CompareValues(const Node* a, const Node* b);

}  // namespace keelwright::cloud
