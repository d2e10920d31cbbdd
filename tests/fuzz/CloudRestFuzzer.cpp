// keelwright-cloud's REST handling: a run of requests against the project's rules, by two signed
// in players, never faults, and every reply with a body is JSON.
//
// Input: requests separated by lines "%%"; each starts with a line "METHOD TARGET" and the rest is
// the body. In targets and bodies $A and $B stand for the players' ID tokens, $UA and $UB for
// their user ids, $NOW for the server time.
#include <fstream>
#include <sstream>
#include <string>

#include "CloudService.h"
#include "FuzzSupport.h"

using namespace keelwright;
using namespace keelwright::cloud;

namespace {

constexpr int64_t Now = 1'790'000'000'000;

const SecurityRules& Rules() {
    static const SecurityRules rules = [] {
        std::ifstream in(KW_RULES_FILE, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        auto loaded = SecurityRules::Load(text.str(), error);
        if (!loaded) {
            std::fprintf(stderr, "[Fuzz] %s: %s\n", KW_RULES_FILE, error.c_str());
            std::abort();
        }
        return std::move(*loaded);
    }();
    return rules;
}

struct Player {
    std::string token, uid;
};

Player SignUp(CloudService& service) {
    auto reply = service.Handle({"POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k", "{}", "application/json"});
    auto json = Node::parse(reply.body);
    return {json.value("idToken", ""), json.value("localId", "")};
}

void Replace(std::string& text, std::string_view from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    (void)Rules();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t clock = Now;
    CloudService service(Rules(), CloudOptions{true, 0}, [&clock] { return clock; });
    const Player a = SignUp(service), b = SignUp(service);
    std::string input(fuzz::Text(data, size));
    Replace(input, "$UA", a.uid);
    Replace(input, "$UB", b.uid);
    Replace(input, "$A", a.token);
    Replace(input, "$B", b.token);
    Replace(input, "$NOW", std::to_string(Now));
    std::size_t start = 0;
    for (int requests = 0; start <= input.size() && requests < 64; ++requests) {
        std::size_t end = input.find("\n%%\n", start);
        if (end == std::string::npos) end = input.size();
        std::string_view block(input.data() + start, end - start);
        start = end + 4;
        std::size_t line = block.find('\n');
        std::string_view head = block.substr(0, line);
        std::string body(line == std::string_view::npos ? std::string_view() : block.substr(line + 1));
        std::size_t space = head.find(' ');
        HttpRequest request{std::string(head.substr(0, space)),
                            space == std::string_view::npos ? std::string() : std::string(head.substr(space + 1)),
                            body, "application/json"};
        HttpResponse reply = service.Handle(request);
        fuzz::Require(reply.status >= 200 && reply.status < 600, "a reply has an HTTP status");
        if (!reply.body.empty()) {
            fuzz::Require(Node::accept(reply.body), "a reply body is JSON");
        }
        (void)CloudService::LogTarget(request.target);
        clock += 250;
    }
    Node state = service.SaveState();
    CloudService restored(Rules(), CloudOptions{}, [&clock] { return clock; });
    std::string error;
    fuzz::Require(restored.LoadState(Node::parse(state.dump()), error), "a saved state loads again");
    return 0;
}
