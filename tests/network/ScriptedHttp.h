#pragma once

// An HTTP client whose replies the test writes: every request is recorded and answered by the
// script (a status and body), or left pending for ever when the script answers nothing.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "network/CloudHttp.h"

namespace keelwright::test {

struct ScriptedReply {
    int64_t status = 200;
    std::string body;
};

class ScriptedHttp final : public ICloudHttp {
public:
    using Script = std::function<std::optional<ScriptedReply>(const CloudRequest&)>;
    Script script = [](const CloudRequest&) { return ScriptedReply{200, "null"}; };
    std::vector<CloudRequest> requests;

    std::shared_ptr<ICloudCall> Send(const CloudRequest& request) override {
        requests.push_back(request);
        auto call = std::make_shared<Call>();
        if (auto reply = script(request)) {
            call->done = true;
            call->status = reply->status;
            call->body = reply->body;
        }
        calls.push_back(call);
        return call;
    }

    // Requests whose URL contains `part`.
    int Count(const std::string& part, const std::string& method = {}) const {
        int n = 0;
        for (const auto& r : requests)
            if (r.url.find(part) != std::string::npos && (method.empty() || r.method == method)) ++n;
        return n;
    }

    struct Call final : ICloudCall {
        bool done = false, cancelled = false;
        int64_t status = 0;
        std::string body;
        bool Done() const override { return done; }
        int64_t Status() const override { return status; }
        const std::string& Body() const override { return body; }
        void Cancel() override {
            cancelled = true;
            done = true;
            status = 0;
        }
    };
    std::vector<std::shared_ptr<Call>> calls;
};

}  // namespace keelwright::test
