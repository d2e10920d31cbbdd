/*
 * Builds the whole answer to a preflight, and adds the origin header that CloudService::Handle
 * puts on routed responses.
 */
#include "Cors.h"

#include <cctype>

namespace keelwright::cloud {

namespace {

// Only a list of header names is echoed back: anything else might split the answer's headers.
bool HeaderNameList(const std::string& text) {
    // Line breaks and colons are refused along with other punctuation, and an empty list fails
    // too, so that Preflight falls back to DefaultHeaders.
    if (text.empty() || text.size() > 1024) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != ',' && c != ' ') return false;
    return true;
}

}  // namespace

HttpResponse Cors::Preflight(const HttpRequest& request) {
    HttpResponse response{204, "", ""};
    // Handle returns a preflight without reaching its own Allow call, so the origin header must be
    // added here.
    Allow(response);
    response.headers.emplace_back("Access-Control-Allow-Methods", AllowedMethods);
    response.headers.emplace_back("Access-Control-Allow-Headers",
                                  HeaderNameList(request.accessControlRequestHeaders)
                                      ? request.accessControlRequestHeaders
                                      : std::string(DefaultHeaders));
    response.headers.emplace_back("Access-Control-Max-Age", std::to_string(MaxAgeSeconds));
    return response;
}

void Cors::Allow(HttpResponse& response) { response.headers.emplace_back("Access-Control-Allow-Origin", "*"); }

}  // namespace keelwright::cloud
