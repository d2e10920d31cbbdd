// keelwright-cloud's rules language: any rules file loads or is refused with a reason; loaded
// rules, and any single expression, judge reads and writes of a small room tree without fault.
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "SecurityRules.h"

using namespace keelwright;
using namespace keelwright::cloud;

namespace {

// Parsed once and shared by every input. The time passed to the checks, 1790000000000, lies 600000
// below admitUntil and 7200000 below expires, so rules comparing against either see a room that is
// still current.
const Node& Tree() {
    static const Node tree = Node::parse(R"({"keelwright":{"v1":{
        "rooms":{"3FA9C01B2E":{"code":"3FA9C01B2E","mode":1,"version":2,"expires":1790007200000,
                 "admitUntil":1790000600000,"open":true,"quick":false,"locked":true,
                 "host":{"uid":"u1","name":"Host","skin":"skin.oak"}}},
        "roomLocks":{"3FA9C01B2E":"q0dnY2l1mP3d0hC7uH0Q8m4rSxYw0W1nH9aZyKc1k3o="},
        "t":{"key1":{"name":"Ann","n":5,"flag":true,"list":{"0":1,"1":2}}}}}})");
    return tree;
}

// Verdicts are discarded, because arbitrary rules have no expected answer; what counts is that
// evaluation finishes. A null auth stands for a request with no signed-in user.
void Judge(const SecurityRules& rules, const Node* auth) {
    const Node& tree = Tree();
    for (const char* path : {"/", "/keelwright/v1/rooms/3FA9C01B2E", "/keelwright/v1/roomLocks/3FA9C01B2E",
                             "/keelwright/v1/t/key1/name", "/keelwright/v1/directory"}) {
        (void)rules.CanRead(*ParsePath(path), tree, auth, 1'790'000'000'000);
    }
    // The writes cover a guest joining the room, a null in place of the room, one write changing
    // an existing and a new path together, and a replacement of the root. The directory path read
    // above is absent from the tree.
    const std::vector<Change> writes[] = {
        {{*ParsePath("/keelwright/v1/rooms/3FA9C01B2E/guest"),
          Node::parse(R"({"uid":"u2","name":"G","skin":"s","proof":"q0dnY2l1mP3d0hC7uH0Q8m4rSxYw0W1nH9aZyKc1k3o=","version":2})")}},
        {{*ParsePath("/keelwright/v1/rooms/3FA9C01B2E"), nullptr}},
        {{*ParsePath("/keelwright/v1/t/key1/n"), 6}, {*ParsePath("/keelwright/v1/t/key2"), "x"}},
        {{*ParsePath("/"), Node::parse(R"({"a":{"b":[1,2]}})")}},
    };
    for (const auto& write : writes) (void)rules.CanWrite(write, tree, auth, 1'790'000'000'000);
    (void)rules.HasIndex(*ParsePath("/keelwright/v1/directory"), "expires");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    // The uid matches the guest in the first write of Judge, so rules comparing the two can
    // succeed.
    const Node auth = {{"uid", "u2"}, {"provider", "anonymous"}, {"token", {{"firebase", {{"sign_in_provider", "anonymous"}}}}}};
    std::string error;
    if (auto rules = SecurityRules::Load(text, error)) {
        Judge(*rules, &auth);
        Judge(*rules, nullptr);
    } else {
        fuzz::Require(!error.empty(), "refused rules name their reason");
    }
    // The same text as one expression at /keelwright/v1/t/$k.
    Node wrapped = {{"rules", {{"keelwright", {{"v1", {{"t", {{"$k", {{".read", text}, {".write", text}, {".validate", text}}}}}}}}}}}};
    std::string dumped;
    try {
        // Dumping escapes quotes and line breaks, so the whole input arrives as one expression
        // string rather than altering the structure around it.
        dumped = wrapped.dump();
    } catch (const std::exception&) {
        return 0;  // not UTF-8: no rules file can hold it
    }
    // Refusal is ignored here; only the first load checks that a reason is given.
    if (auto rules = SecurityRules::Load(dumped, error)) Judge(*rules, &auth);
    return 0;
}
