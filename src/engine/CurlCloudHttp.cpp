/*
 * Carries cloud requests over the engine's HTTP transfers. Send copies the request into an
 * HttpRequest and returns a call that shares ownership of the running operation and passes each
 * question on to it.
 */
#include "engine/CurlCloudHttp.h"

#include "engine/Http.h"

namespace keelwright {

namespace {

class CurlCloudCall final : public ICloudCall {
public:
    explicit CurlCloudCall(std::shared_ptr<HttpOperation> op) : _op(std::move(op)) {}
    bool Done() const override { return _op->Done(); }
    // A failed transfer (time-out, a body over its bound) has no status, whatever headers came.
    int64_t Status() const override { return _op->Response().error.empty() ? _op->Response().status : 0; }
    const std::string& Body() const override { return _op->Response().body; }
    void Cancel() override { _op->Cancel(); }

private:
    std::shared_ptr<HttpOperation> _op;
};

}  // namespace

std::shared_ptr<ICloudCall> CurlCloudHttp::Send(const CloudRequest& request) {
    HttpRequest r;
    r.method = request.method;
    r.url = request.url;
    // Without a body both fields keep their defaults, so a content type set on the request is not
    // passed on.
    if (request.hasBody) {
        r.body = request.body;
        r.contentType = request.contentType;
    }
    r.timeoutSeconds = request.timeoutSeconds;
    r.maxBodyBytes = request.maxBodyBytes;
    return std::make_shared<CurlCloudCall>(Http::Send(std::move(r)));
}

}  // namespace keelwright
