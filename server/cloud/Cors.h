#pragma once

#include "CloudService.h"

namespace keelwright::cloud {

// Cross-origin answers as the hosted database gives them, so the game in a browser page reaches
// it: every response allows any origin, and a preflight names the methods and headers
// the REST interface takes. "*" is safe here: nothing is read from cookies, the session travels
// in the request's auth parameter, and a browser never sends credentials to a "*" answer.
class Cors {
public:
    static constexpr const char* AllowedMethods = "GET, PUT, POST, PATCH, DELETE, OPTIONS";
    static constexpr const char* DefaultHeaders = "Content-Type, Authorization";
    static constexpr int MaxAgeSeconds = 3600;

    // An OPTIONS request that names the method to come (a plain OPTIONS is no preflight).
    static bool IsPreflight(const HttpRequest& request) {
        return request.method == "OPTIONS" && !request.accessControlRequestMethod.empty();
    }
    // 204 with the allowed methods and the headers the page asked for (when they are plain
    // header names), cached by the browser for an hour.
    static HttpResponse Preflight(const HttpRequest& request);
    // The origin header every answer carries.
    static void Allow(HttpResponse& response);
};

}  // namespace keelwright::cloud
