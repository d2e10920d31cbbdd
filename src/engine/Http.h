#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keelwright {

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, PATCH, DELETE, HEAD
    std::string url;
    std::string body;
    std::string contentType;  // sent as Content-Type when not empty
    std::vector<std::pair<std::string, std::string>> headers;
    float timeoutSeconds = 8.0f;
    // A longer reply body fails the request (error TooLarge) instead of filling memory.
    size_t maxBodyBytes = DefaultBodyBytes;

    static constexpr size_t DefaultBodyBytes = 1u << 20;
};

struct HttpResponse {
    static constexpr std::string_view TooLarge = "Reply body too large";

    long status = 0;       // 0 when no response arrived
    std::string body;      // the response body as text
    std::string error;     // transport failure ("Timeout was reached"), empty otherwise
    bool timedOut = false;
    bool Success() const { return error.empty() && status >= 200 && status < 300; }
};

// One request in flight. Done() turns true in the frame its transfer ends (or at once when it
// could not start); Cancel() drops it without a response.
class HttpOperation {
public:
    bool Done() const { return _done; }
    const HttpResponse& Response() const { return _response; }
    const HttpRequest& Request() const { return _request; }
    void Cancel();
    ~HttpOperation();

private:
    friend class Http;
    HttpRequest _request;
    HttpResponse _response;
    bool _done = false;
    bool _tooLarge = false;  // the body outgrew the request's bound
    void* _easy = nullptr;
    void* _headerList = nullptr;
};

// HTTP through libcurl's multi interface, advanced once per frame by Poll() on the main thread.
class Http {
public:
    static std::shared_ptr<HttpOperation> Send(HttpRequest request);
    static void Poll();
    static int InFlight();
    static void Shutdown();

private:
    friend class HttpOperation;
    static void Finish(HttpOperation& op);
    static size_t WriteBody(char* data, size_t size, size_t n, void* user);
};

}  // namespace keelwright
