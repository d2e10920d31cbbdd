#include "core/NetworkSettings.h"

#include "core/Log.h"
#include "core/ServiceRegistry.h"

namespace keelwright {

namespace {

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool LocalHost(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    // Dotted IPv4 in loopback or private ranges.
    int parts[4] = {-1, -1, -1, -1};
    // value stays -1 until the current part has a digit, so an empty part, as in 10..0.1, is
    // refused; n counts the finished parts.
    int n = 0, value = -1;
    for (char c : host) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            // Checked after each digit, so value cannot overflow however long the input is.
            if (value > 255) return false;
        } else if (c == '.' && value >= 0 && n < 3) {
            parts[n++] = value;
            value = -1;
        } else {
            return false;
        }
    }
    if (n != 3 || value < 0) return false;
    parts[3] = value;
    return parts[0] == 127 || parts[0] == 10 || (parts[0] == 192 && parts[1] == 168) ||
           (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31);
}

}  // namespace

NetworkSettings& NetworkSettings::Current() { return ServiceRegistry::Ensure(ServiceRegistry::Current().network); }

bool NetworkSettings::IsLocalHost(std::string_view host) { return LocalHost(host); }

bool NetworkSettings::HasScheme(std::string_view url, std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        // Only the URL's letters are lowered, so the scheme must be passed in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

bool NetworkSettings::AcceptableServerUrl(std::string_view url) {
    std::string_view rest;
    bool secure = false;
    if (HasScheme(url, "wss://")) {
        rest = url.substr(6);
        secure = true;
    } else if (HasScheme(url, "ws://")) {
        rest = url.substr(5);
    } else {
        return false;
    }
    if (rest.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    if (!host.empty() && host[0] == '[') {
        // An IPv6 address has colons of its own, so it ends at the bracket: [::1]:8080 gives
        // [::1], the bracketed form LocalHost knows.
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return false;
    return secure || LocalHost(host);
}

std::string NetworkSettings::ResolveServerUrl(const char* environmentValue) {
    if (!environmentValue) return std::string(DefaultServerUrl);
    const std::string_view v = Trim(environmentValue);
    if (v.empty()) return std::string(DefaultServerUrl);
    if (!AcceptableServerUrl(v)) {
        Log::Warning("[Net] KEELWRIGHT_SERVER is not a wss:// URL (or ws:// of a local server); using the default");
        return std::string(DefaultServerUrl);
    }
    return std::string(v);
}

}  // namespace keelwright
