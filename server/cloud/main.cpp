// keelwright-cloud: a local stand-in for the hosted realtime database (REST), its anonymous
// sign-in and its security rules, for tests and for play on a local network.
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <type_traits>
#include <vector>

#include "HttpServer.h"
#include "core/CommandOptions.h"
#include "StateFile.h"

using namespace keelwright::cloud;

namespace {

// Goes to stdout for --help and to stderr after an option error. The options --clock-offset and
// --test-endpoints are accepted without being listed here.
constexpr const char* Usage = R"(Usage: keelwright-cloud [options]

A local stand-in for the game's cloud database and anonymous sign-in.
Point the game at it with FIREBASE_DATABASE_EMULATOR_HOST=HOST:PORT and
FIREBASE_AUTH_EMULATOR_HOST=HOST:PORT.

Options:
  --listen HOST:PORT   address to serve on (default 127.0.0.1:9000; port 0 picks a free one)
  --rules FILE         security rules file (default: the project's cloud/database.rules.json)
  --data FILE          keep the database and accounts in FILE: loaded at start, rewritten
                       atomically shortly after every change and on shutdown
  --max-connections N  open connections served at once (default 256)
  --max-per-address N  open connections from one client address (default 32)
  --header-timeout S   seconds a request header may take to arrive (default 10)
  --idle-timeout S     seconds a connection may wait between requests (default 60)
  --quiet              no line per request
  --help               this text
)";

// Splits at the last colon, so an IPv6 host can contain colons of its own: "[::1]:9000" gives host
// ::1, without the brackets, and port 9000. options is changed only once both parts have been
// accepted, so a refused text leaves the defaults in place.
bool ParseListen(const std::string& text, ServerOptions& options) {
    std::size_t colon = text.rfind(':');
    // An empty host, as in ":9000", is refused rather than taken to mean every interface.
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string port = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use up the whole text: "90x" stops at the x and is refused. Parsing into a
    // wider unsigned lets 65536 be caught here instead of wrapping to 0 in the cast below.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) return false;
    options.host = host;
    options.port = static_cast<unsigned short>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a closed log pipe or socket is an error value, not a crash
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each log line is out as soon as it is written
    ServerOptions server;
    CloudOptions cloud;
    std::string rulesFile = KW_DEFAULT_RULES;
    bool help = false;
    // A whole number from 1 to `hi` into `out`.
    const auto positive = [](auto& out, double hi) {
        // The returned setter keeps a reference to out, so the option field has to outlive the
        // parsing; hi is copied because it is a parameter of the outer call.
        return [&out, hi](const std::string& v) {
            double n = 0;
            // The number arrives as a double, so a fraction such as 2.5 has to be turned down
            // separately. out stays as it was on refusal.
            if (!keelwright::CommandOptions::ReadNumber(v, 1, hi, n) || n != std::floor(n)) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(n);
            return true;
        };
    };
    // Ties each option to the variable or setter that receives it; a variable whose option is
    // absent keeps the default it was given above.
    keelwright::CommandOptions options;
    options.Flag("--help", help, {"-h"})
        .Value("--listen", [&server](const std::string& v) { return ParseListen(v, server); },
               "--listen wants HOST:PORT")
        .Text("--rules", rulesFile, "--rules needs a file")
        .Text("--data", server.dataFile, "--data needs a file")
        .Flag("--quiet", server.quiet)
        .Value("--max-connections", positive(server.maxConnections, 1e9), "--max-connections wants a positive number")
        .Value("--max-per-address", positive(server.maxPerAddress, 86400), "--max-per-address wants a positive number")
        .Value("--header-timeout", positive(server.headerSeconds, 86400), "--header-timeout wants a positive number")
        .Value("--idle-timeout", positive(server.idleSeconds, 86400), "--idle-timeout wants a positive number")
        // For tests: shift the server clock (ms), and POST /__test/clock?advanceMs=N.
        .Value(
            "--clock-offset",
            [&cloud](const std::string& v) {
                // The whole text has to be a number here too: "500ms" stops at the m and is an
                // error.
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), cloud.clockOffsetMs);
                return !v.empty() && ec == std::errc() && end == v.data() + v.size();
            },
            "--clock-offset wants milliseconds")
        .Flag("--test-endpoints", cloud.testEndpoints);
    std::string optionError;
    // Exit code 2 stands for a start that failed on its options, rules or data file; an exception
    // ends with 1 further down.
    if (!options.Parse(std::vector<std::string>(argv + 1, argv + argc), optionError)) {
        std::cerr << "keelwright-cloud: " << optionError << "\n" << Usage;
        return 2;
    }
    // Handled before any file is opened, so the help text works without a rules file.
    if (help) {
        std::cout << Usage;
        return 0;
    }

    std::ifstream in(rulesFile, std::ios::binary);
    if (!in) {
        std::cerr << "keelwright-cloud: cannot read the rules file " << rulesFile << "\n";
        return 2;
    }
    std::ostringstream rulesText;
    rulesText << in.rdbuf();
    std::string error;
    // The rules are loaded before the data file is touched, so a mistake in them ends the start
    // with the state file unread.
    auto rules = SecurityRules::Load(rulesText.str(), error);
    if (!rules) {
        std::cerr << "keelwright-cloud: " << rulesFile << ": " << error << "\n";
        return 2;
    }

    try {
        // The service takes the rules over; rules is moved from and must not be used after this.
        CloudService service(std::move(*rules), cloud);
        // Without --data nothing is read or written here and the service starts with the state it
        // was constructed with.
        if (!server.dataFile.empty()) {
            // Loading is finished before RunServer is called, so no request is answered from a
            // half-loaded state.
            auto state = ReadStateFile(server.dataFile, error);
            if (!state) {
                std::cerr << "keelwright-cloud: " << error << " (left untouched)\n";
                return 2;
            }
            // A missing file reads as an empty object, and an existing file that holds just {} is
            // treated the same way, so it is filled with the fresh state.
            if (state->empty()) {
                // A new file: written at once, so a folder that cannot hold it is reported now.
                if (!WriteStateFile(server.dataFile, service.SaveState(), error)) {
                    std::cerr << "keelwright-cloud: " << error << "\n";
                    return 2;
                }
            } else if (!service.LoadState(*state, error)) {
                std::cerr << "keelwright-cloud: " << server.dataFile << ": " << error << " (left untouched)\n";
                return 2;
            }
        }
        // service and server are locals of main and outlive this call, whose result becomes the
        // exit code.
        return RunServer(service, server);
    } catch (const std::exception& e) {
        // Catches what is thrown while building the service, loading the state or serving, so it
        // ends as a log line and not as an abort.
        std::cerr << "[Cloud] stopped: " << e.what() << "\n";
        return 1;
    }
}
