/*
 * Turns the server's arguments into settings and decides which web origins may open a connection.
 * Parse registers the options with CommandOptions, has it read the arguments, then checks the
 * combinations that no single option can judge; a refusal is left as text in error. OriginAllowed
 * works on a list such as the one Parse fills, and passes both the origin and the entries through
 * NormalOrigin, so they are compared in the same form.
 */
#include "ServerOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <type_traits>

#include "core/CommandOptions.h"

namespace keelwright {

namespace {

bool ParseListen(const std::string& text, ServerSettings& s) {
    // The last colon splits the text, so the colons of an IPv6 address stay in the host:
    // "[::1]:8080" gives "::1" and 8080.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    double port = 0;
    // ReadNumber yields a double, so floor refuses a port such as 80.5. Nothing is written to s
    // before both halves are accepted.
    if (!CommandOptions::ReadNumber(text.substr(colon + 1), 0, 65535, port) || port != std::floor(port)) return false;
    s.host = host;
    s.port = static_cast<uint16_t>(port);
    return true;
}

// A page's origin, lower-cased: http or https, a host, an optional port, nothing after it.
std::optional<std::string> NormalOrigin(std::string_view text) {
    std::string o(text);
    for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t scheme = o.find("://");
    // Comparing over the full length of the scheme refuses longer ones such as "httpx", which a
    // prefix test would let through.
    if (scheme == std::string::npos || (o.compare(0, scheme, "http") != 0 && o.compare(0, scheme, "https") != 0))
        return std::nullopt;
    const std::string_view rest = std::string_view(o).substr(scheme + 3);
    if (rest.empty() || rest.size() > 255) return std::nullopt;
    // Neither '/' nor '@' is in this set, so a path, a user part or even a trailing slash refuses
    // the origin.
    for (char c : rest)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return std::nullopt;
    return o;
}

// The host of a normal origin is on this machine: localhost, 127.0.0.0/8 or [::1].
bool LoopbackOrigin(const std::string& origin) {
    // The text must have come through NormalOrigin: it is lower-cased and holds "://", which this
    // offset counts on.
    std::string_view host = std::string_view(origin).substr(origin.find("://") + 3);
    // The end or a port must follow, or "[::1]x" would pass.
    if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost") return true;
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    for (size_t at = 0; at <= host.size(); ++parts) {
        const size_t dot = std::min(host.find('.', at), host.size());
        double part = 0;
        if (!CommandOptions::ReadNumber(std::string(host.substr(at, dot - at)), 0, 255, part) || part != std::floor(part))
            return false;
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
    // Entries are kept as typed and normalized here, so letter case does not matter. Ports are
    // compared as text: an origin that spells out its scheme's default port differs from one that
    // leaves it out.
    for (const std::string& a : allowed)
        if (NormalOrigin(a) == normal) return true;
    return false;
}

const char* ServerOptions::Usage() {
    // The defaults quoted here are set in ServerSettings and must be changed in both places.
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
    // A number within [lo, hi] (whole when asked) into `out`.
    const auto number = [](auto& out, double lo, double hi, bool whole = false) {
        // The setter keeps a reference to the field in o, which outlives options. The range is
        // checked before the cast, so the value fits the field's type.
        return [&out, lo, hi, whole](const std::string& v) {
            double n = 0;
            if (!CommandOptions::ReadNumber(v, lo, hi, n) || (whole && n != std::floor(n))) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(n);
            return true;
        };
    };
    CommandOptions options;
    options.Flag("--help", o.help, {"-h"})
        .Value("--listen", [&s](const std::string& v) { return ParseListen(v, s); }, "--listen takes HOST:PORT")
        .Text("--tls-cert", s.tlsCert, "--tls-cert needs a value")
        .Text("--tls-key", s.tlsKey, "--tls-key needs a value")
        .Text("--db", s.dbPath, "--db needs a value")
        .Value(
            "--redis",
            [&s](const std::string& v) {
                // A scratch ServerSettings takes the parsed parts, so that --redis does not
                // overwrite the listening host and port. Port 0 is refused here because it names
                // no port to connect to.
                ServerSettings probe;
                if (!ParseListen(v, probe) || probe.port == 0) return false;
                s.redisAddress = v;
                return true;
            },
            "--redis takes HOST:PORT")
        .Text("--postgres", s.postgresUrl, "--postgres needs a value")
        .Text("--auth", s.authUrl, "--auth needs a value")
        .Value("--grace", number(s.graceSeconds, 0, 3600), "--grace takes seconds from 0 to 3600")
        .Value("--idle", number(s.idleSeconds, 1, 86400), "--idle takes seconds from 1 to 86400")
        .Value("--ping", number(s.pingSeconds, 1, 600), "--ping takes seconds from 1 to 600")
        .Value("--max-connections", number(s.maxConnections, 1, 1e6),
               "--max-connections takes a number from 1 to 1000000")
        .Value(
            "--allow-origin",
            [&s](const std::string& v) {
                if (!NormalOrigin(v)) return false;
                s.allowedOrigins.push_back(v);
                return true;
            },
            "--allow-origin takes http(s)://HOST[:PORT]")
        .Value("--threads", number(s.threads, 1, 256, true), "--threads takes a whole number from 1 to 256")
        .Value("--rate", number(s.messagesPerSecond, 0.1, 1e5), "--rate takes a positive number")
        .Value("--burst", number(s.messageBurst, 1, 1e5), "--burst takes a number of at least 1");
    if (!options.Parse(args, o.error)) return o;
    // The pairs can be judged only once the whole command line is read, since their options may
    // come in either order.
    if (s.tlsCert.empty() != s.tlsKey.empty()) o.error = "--tls-cert and --tls-key go together";
    else if (!s.dbPath.empty() && !s.postgresUrl.empty()) o.error = "--db and --postgres are alternatives: give one";
    return o;
}

}  // namespace keelwright
