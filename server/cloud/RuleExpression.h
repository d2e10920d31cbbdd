#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DataTree.h"

namespace keelwright::cloud {

// Read access to one state of the database (before or after a write).
class DataView {
public:
    virtual ~DataView() = default;
    virtual const Node* Get(const Path& path) const = 0;
    virtual bool Exists(const Path& path) const { return Get(path) != nullptr; }
};

// Everything a rule expression can see while it is evaluated at one location.
struct RuleScope {
    const DataView* data = nullptr;     // the database before the write (or as read)
    const DataView* newData = nullptr;  // the database after the write; null for reads
    const Node* auth = nullptr;         // the signed-in account, null when signed out
    int64_t now = 0;                    // server time, Unix milliseconds
    const Path* location = nullptr;     // where the rule sits
    const std::vector<std::pair<std::string, std::string>>* variables = nullptr;  // "$code" -> "3FA9..."
};

struct RuleExpr;

// One compiled .read, .write or .validate expression. A rule that fails to evaluate (a type
// error, a null dereference, a result that is not a boolean) denies.
class RuleExpression {
public:
    // `variables` are the $ names in scope at the rule's location.
    static std::optional<RuleExpression> Parse(std::string_view text, const std::vector<std::string>& variables,
                                               std::string& error);
    static RuleExpression Constant(bool value);

    bool Evaluate(const RuleScope& scope) const;

private:
    std::shared_ptr<const RuleExpr> _root;
};

}  // namespace keelwright::cloud
