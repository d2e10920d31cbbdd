#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace keelwright {

// One HTTP request of the cloud code. A body is sent (with its content type) only when present.
struct CloudRequest {
    std::string method = "GET";
    std::string url;
    bool hasBody = false;
    std::string body;
    std::string contentType;
    float timeoutSeconds = 8.0f;
    size_t maxBodyBytes = 1u << 20;  // a longer reply fails as a network error (status 0)
};

// A request in flight. Done() turns true once it completed, failed or timed out; Status() is the
// response code, 0 when no response arrived.
class ICloudCall {
public:
    virtual ~ICloudCall() = default;
    virtual bool Done() const = 0;
    virtual int64_t Status() const = 0;
    virtual const std::string& Body() const = 0;
    virtual void Cancel() = 0;
};

// The HTTP client the cloud code talks through: the engine's curl transfers in the game, scripted
// replies in tests.
class ICloudHttp {
public:
    virtual ~ICloudHttp() = default;
    virtual std::shared_ptr<ICloudCall> Send(const CloudRequest& request) = 0;
};

}  // namespace keelwright
