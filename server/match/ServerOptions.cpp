#include "ServerOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace keelwright {

namespace {

bool ParseNumber(const std::string& text, double& out, double min, double max) {
    const char* end = text.data() + text.size();
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v) || v < min || v > max) return false;
    out = v;
    return true;
}

bool ParseListen(const std::string& text, ServerSettings& s) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    double port = 0;
    if (!ParseNumber(text.substr(colon + 1), port, 0, 65535) || port != std::floor(port)) return false;
    s.host = host;
    s.port = static_cast<uint16_t>(port);
    return true;
}

// A page's origin, lower-cased: http or https, a host, an optional port, nothing after it.
std::optional<std::string> NormalOrigin(std::string_view text) {
    std::string o(text);
    for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t scheme = o.find("://");
    if (scheme == std::string::npos || (o.compare(0, scheme, "http") != 0 && o.compare(0, scheme, "https") != 0))
        return std::nullopt;
    const std::string_view rest = std::string_view(o).substr(scheme + 3);
    if (rest.empty() || rest.size() > 255) return std::nullopt;
    for (char c : rest)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return std::nullopt;
    return o;
}

// The host of a normal origin is on this machine: localhost, 127.0.0.0/8 or [::1].
bool LoopbackOrigin(const std::string& origin) {
    std::string_view host = std::string_view(origin).substr(origin.find("://") + 3);
    if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost") return true;
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    for (size_t at = 0; at <= host.size(); ++parts) {
        const size_t dot = std::min(host.find('.', at), host.size());
        double part = 0;
        if (!ParseNumber(std::string(host.substr(at, dot - at)), part, 0, 255) || part != std::floor(part)) return false;
        at = dot + 1;
    }
    return parts == 4;
}

}  // namespace

bool ServerOptions::OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
    if (origin.empty()) return true;
    const auto normal = NormalOrigin(origin);
    if (!normal) return false;  // "null" (a sandboxed page or a file) and anything malformed
    if (LoopbackOrigin(*normal)) return true;
    for (const std::string& a : allowed)
        if (NormalOrigin(a) == normal) return true;
    return false;
}

const char* ServerOptions::Usage() {
    return "Usage: keelwright-server [options]\n"
           "  --listen HOST:PORT      address to listen on (default 127.0.0.1:8080; port 0 picks a free one)\n"
           "  --tls-cert FILE         PEM certificate chain: serve wss:// (needs --tls-key)\n"
           "  --tls-key FILE          PEM private key\n"
           "  --db FILE               SQLite file of ranked ratings (default: kept in memory)\n"
           "  --postgres URL          PostgreSQL ratings shared by several instances\n"
           "                          (postgresql://USER@HOST:PORT/DB; instead of --db)\n"
           "  --redis HOST:PORT       share the queue with the other instances on this Redis; battles of\n"
           "                          players on two instances are relayed through it\n"
           "  --auth URL              sign-in service that checks ID tokens (accounts:lookup); without it\n"
           "                          ranked requests are refused\n"
           "  --grace SECONDS         a dropped player forfeits after this long (default 10)\n"
           "  --idle SECONDS          idle unqueued connections are closed after this long (default 60)\n"
           "  --ping SECONDS          silent peers are pinged after this long, dropped after twice it (default 15)\n"
           "  --max-connections N     connection cap (default 10000)\n"
           "  --rate N                messages per second per connection (default 20)\n"
           "  --burst N               messages a connection may send at once (default 40)\n"
           "  --threads N             event threads serving the connections (default: one per core)\n"
           "  --allow-origin ORIGIN   a web page (https://host[:port]) whose browser may connect; repeatable.\n"
           "                          Pages served from loopback addresses and programs (no Origin) always may\n"
           "  --help                  this text\n"
           "The WebSocket endpoint is /keel-ranked/keelwright; GET /healthz and GET /metrics on the same port.\n";
}

ServerOptions ServerOptions::Parse(const std::vector<std::string>& args) {
    ServerOptions o;
    auto& s = o.settings;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            o.error = a.rfind("--", 0) == 0 ? a + " needs a value" : "unknown option " + a;
            return o;
        }
        const std::string& v = args[++i];
        double n = 0;
        if (a == "--listen") {
            if (!ParseListen(v, s)) o.error = "--listen takes HOST:PORT";
        } else if (a == "--tls-cert") {
            s.tlsCert = v;
        } else if (a == "--tls-key") {
            s.tlsKey = v;
        } else if (a == "--db") {
            s.dbPath = v;
        } else if (a == "--redis") {
            ServerSettings probe;
            if (ParseListen(v, probe) && probe.port != 0) s.redisAddress = v;
            else o.error = "--redis takes HOST:PORT";
        } else if (a == "--postgres") {
            s.postgresUrl = v;
        } else if (a == "--auth") {
            s.authUrl = v;
        } else if (a == "--grace") {
            if (ParseNumber(v, n, 0, 3600)) s.graceSeconds = n;
            else o.error = "--grace takes seconds from 0 to 3600";
        } else if (a == "--idle") {
            if (ParseNumber(v, n, 1, 86400)) s.idleSeconds = n;
            else o.error = "--idle takes seconds from 1 to 86400";
        } else if (a == "--ping") {
            if (ParseNumber(v, n, 1, 600)) s.pingSeconds = n;
            else o.error = "--ping takes seconds from 1 to 600";
        } else if (a == "--max-connections") {
            if (ParseNumber(v, n, 1, 1e6)) s.maxConnections = static_cast<int>(n);
            else o.error = "--max-connections takes a number from 1 to 1000000";
        } else if (a == "--allow-origin") {
            if (NormalOrigin(v)) s.allowedOrigins.push_back(v);
            else o.error = "--allow-origin takes http(s)://HOST[:PORT]";
        } else if (a == "--threads") {
            if (ParseNumber(v, n, 1, 256) && n == std::floor(n)) s.threads = static_cast<int>(n);
            else o.error = "--threads takes a whole number from 1 to 256";
        } else if (a == "--rate") {
            if (ParseNumber(v, n, 0.1, 1e5)) s.messagesPerSecond = n;
            else o.error = "--rate takes a positive number";
        } else if (a == "--burst") {
            if (ParseNumber(v, n, 1, 1e5)) s.messageBurst = n;
            else o.error = "--burst takes a number of at least 1";
        } else {
            o.error = "unknown option " + a;
        }
        if (!o.error.empty()) return o;
    }
    if (s.tlsCert.empty() != s.tlsKey.empty()) o.error = "--tls-cert and --tls-key go together";
    else if (!s.dbPath.empty() && !s.postgresUrl.empty()) o.error = "--db and --postgres are alternatives: give one";
    return o;
}

}  // namespace keelwright
