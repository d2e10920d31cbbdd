/*
 * Turns the orderBy family of request parameters into a checked Query, then selects, sorts and
 * prints the matching children. Parse does the checking that Run relies on: bounds for key order
 * are strings, there is at most one lower and one upper bound, and the two limits are not
 * combined. Run uses the same comparison functions for bounds and for sorting, so a bound cuts the
 * list exactly where the sort would place it.
 */
#include "Query.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace keelwright::cloud {

// Returns the number if the key reads as a 32-bit integer, otherwise nullopt. "-12" and "007"
// qualify; "-", "1.5" and "2147483648" do not.
static std::optional<int64_t> IntegerKey(const std::string& key) {
    std::string_view digits(key);
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    // Ten digits are enough for any 32-bit value, and the cap keeps the parse below far from
    // overflowing 64 bits. A longer key counts as text even if it is padded with zeros.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int64_t value = 0;
    std::from_chars(key.data(), key.data() + key.size(), value);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

// Integer keys compare by value, so "9" comes before "10", and both come before "a".
int CompareKeys(const std::string& a, const std::string& b) {
    auto x = IntegerKey(a), y = IntegerKey(b);
    if (x && y) {
        if (*x != *y) return *x < *y ? -1 : 1;
        // Spellings of the same number are ordered by length, "7" before "07".
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return 0;
    }
    if (x) return -1;
    if (y) return 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

static int Rank(const Node* value) {
    // A missing value and an explicit null share the lowest rank, so a child without the ordered
    // field sorts as null.
    if (!value || value->is_null()) return 0;
    if (value->is_boolean()) return value->get<bool>() ? 2 : 1;
    if (value->is_number()) return 3;
    if (value->is_string()) return 4;
    return 5;
}

int CompareValues(const Node* a, const Node* b) {
    int ra = Rank(a), rb = Rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 3) {
        // Numbers are compared as doubles, so 1 and 1.0 are equal.
        double x = a->get<double>(), y = b->get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ra == 4) {
        int c = a->get_ref<const std::string&>().compare(b->get_ref<const std::string&>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Two nulls, two equal booleans or two objects count as equal; Run then orders them by key.
    return 0;
}

// Returns nullopt both when there is no orderBy and when something is wrong, so callers must look
// at error to tell these apart. Checks stop at the first problem, whose message is the one
// reported.
std::optional<Query> Query::Parse(const std::map<std::string, std::string>& params, std::string& error) {
    static const char* const constraintNames[] = {"startAt", "endAt", "equalTo", "startAfter", "endBefore",
                                                  "limitToFirst", "limitToLast"};
    bool anyConstraint = false;
    for (const char* name : constraintNames) anyConstraint |= params.count(name) > 0;
    auto order = params.find("orderBy");
    if (order == params.end()) {
        if (anyConstraint) error = "orderBy must be defined when other query parameters are defined";
        return std::nullopt;
    }
    if (params.count("shallow")) {
        error = "Mixing 'shallow' and querying parameters is not supported";
        return std::nullopt;
    }
    Query query;
    // The parameter is JSON text, so the quotes belong to it: "name" in quotes is accepted, a bare
    // name is not. Text that fails to parse becomes null and is refused by the string check.
    Node orderBy = ParseNode(order->second, 0).value_or(Node());
    if (!orderBy.is_string()) {
        error = "orderBy must be a valid JSON encoded path";
        return std::nullopt;
    }
    std::string by = orderBy.get<std::string>();
    if (by == "$key") {
        query.order = Order::Key;
    } else if (by == "$value") {
        query.order = Order::Value;
    } else {
        auto child = ParsePath(by);
        if (!child || child->empty()) {
            error = "orderBy must be a valid JSON encoded path";
            return std::nullopt;
        }
        query.order = Order::Child;
        query.child = std::move(*child);
        query.childName = by;
    }
    // Reads one bound. An absent parameter counts as success and leaves the target unset, which
    // differs from a bound of null, stored as a set target.
    auto bound = [&](const char* name, std::optional<Node>& target) -> bool {
        auto it = params.find(name);
        if (it == params.end()) return true;
        bool nested = false;
        // With a depth of 0, an object or array is reported through nested, which gives it a
        // different message from broken JSON.
        auto parsed = ParseNode(it->second, 0, &nested);
        if (!parsed && !nested) {
            error = std::string(name) + " must be a valid JSON value";
            return false;
        }
        Node value = parsed.value_or(Node());
        if (nested) {
            error = "Constraint index field must be a JSON primitive";
            return false;
        }
        // Run reads key bounds as string references, which would throw for any other type.
        if (query.order == Order::Key && !value.is_string()) {
            error = std::string(name) + " must be a string when ordering by key";
            return false;
        }
        target = std::move(value);
        return true;
    };
    std::optional<Node> equalTo;
    if (!bound("startAt", query.startAt) || !bound("endAt", query.endAt) || !bound("equalTo", equalTo) ||
        !bound("startAfter", query.startAfter) || !bound("endBefore", query.endBefore))
        return std::nullopt;
    if (equalTo) {
        if (query.startAt || query.endAt || query.startAfter || query.endBefore) {
            error = "equalTo cannot be combined with startAt, endAt, startAfter or endBefore";
            return std::nullopt;
        }
        // Equality becomes an inclusive range with the same value at both ends, so Run needs no
        // separate case for it.
        query.startAt = equalTo;
        query.endAt = equalTo;
    }
    if ((query.startAt && query.startAfter) || (query.endAt && query.endBefore)) {
        error = "a query has at most one lower and one upper bound";
        return std::nullopt;
    }
    auto limit = [&](const char* name, std::optional<std::size_t>& target) -> bool {
        auto it = params.find(name);
        if (it == params.end()) return true;
        const std::string& text = it->second;
        std::size_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it cannot use, so comparing end with the end of
        // the text refuses "5x". A sign or a number too large for size_t is refused through ec.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            error = std::string(name) + " must be a positive integer";
            return false;
        }
        target = value;
        return true;
    };
    if (!limit("limitToFirst", query.limitToFirst) || !limit("limitToLast", query.limitToLast)) return std::nullopt;
    if (query.limitToFirst && query.limitToLast) {
        error = "limitToFirst and limitToLast cannot both be set";
        return std::nullopt;
    }
    return query;
}

std::string Query::Run(const Node* value, bool pretty) const {
    // A missing location gives null, and a value that is not an object is returned whole, with
    // bounds and limits ignored.
    if (!value) return "null";
    if (!value->is_object()) return Render(*value, pretty);
    // Points into the tree instead of copying, so value must stay unchanged while Run works.
    // orderValue is null for key order and for children that lack the ordered path.
    struct Item {
        const std::string* key;
        const Node* child;
        const Node* orderValue;
    };
    std::vector<Item> items;
    items.reserve(value->size());
    for (auto it = value->begin(); it != value->end(); ++it) {
        const Node* orderValue = nullptr;
        if (order == Order::Value) orderValue = &it.value();
        else if (order == Order::Child) orderValue = Lookup(it.value(), child);
        items.push_back({&it.key(), &it.value(), orderValue});
    }
    auto compareBound = [&](const Item& item, const Node& bound) {
        if (order == Order::Key) return CompareKeys(*item.key, bound.get_ref<const std::string&>());
        return CompareValues(item.orderValue, bound.is_null() ? nullptr : &bound);
    };
    // startAt and endAt keep children equal to the bound, startAfter and endBefore drop them. With
    // startAt 3 and endBefore 7, the values 3 and 6 stay and 7 goes.
    auto inRange = [&](const Item& item) {
        if (startAt && compareBound(item, *startAt) < 0) return false;
        if (startAfter && compareBound(item, *startAfter) <= 0) return false;
        if (endAt && compareBound(item, *endAt) > 0) return false;
        if (endBefore && compareBound(item, *endBefore) >= 0) return false;
        return true;
    };
    items.erase(std::remove_if(items.begin(), items.end(), [&](const Item& item) { return !inRange(item); }), items.end());
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        // Equal values fall through to the key comparison, which gives ties a defined order.
        if (order != Order::Key) {
            int c = CompareValues(a.orderValue, b.orderValue);
            if (c != 0) return c < 0;
        }
        return CompareKeys(*a.key, *b.key) < 0;
    });
    // The limits pick a window of the sorted list. With five children and limitToLast 2, first is
    // 3 and the last two are printed, still in ascending order. The size test prevents the
    // unsigned subtraction from wrapping when the limit exceeds the count.
    std::size_t first = 0, last = items.size();
    if (limitToFirst) last = std::min(last, *limitToFirst);
    if (limitToLast && *limitToLast < items.size()) first = items.size() - *limitToLast;
    if (first >= last) return "{}";
    // The text is assembled member by member, which keeps the children in query order.
    std::string out = "{";
    for (std::size_t i = first; i < last; ++i) {
        if (i > first) out += ',';
        if (pretty) out += "\n  ";
        // Dumping the key as a JSON string adds the quotes and the escapes it needs.
        out += Node(*items[i].key).dump();
        out += pretty ? " : " : ":";
        out += Render(*items[i].child);
    }
    out += pretty ? "\n}" : "}";
    return out;
}

}  // namespace keelwright::cloud
