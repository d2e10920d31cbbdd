// keelwright-cloud: a local stand-in for the hosted realtime database (REST), its anonymous
// sign-in and its security rules, for tests and for play on a local network.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "HttpServer.h"
#include "StateFile.h"

using namespace keelwright::cloud;

namespace {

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

bool ParseListen(const std::string& text, ServerOptions& options) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string port = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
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
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "keelwright-cloud: " << arg << " needs a value\n";
                std::exit(2);
            }
            out = argv[++i];
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        } else if (arg == "--listen") {
            value(text);
            if (!ParseListen(text, server)) {
                std::cerr << "keelwright-cloud: --listen wants HOST:PORT, not \"" << text << "\"\n";
                return 2;
            }
        } else if (arg == "--rules") {
            value(rulesFile);
        } else if (arg == "--data") {
            value(server.dataFile);
        } else if (arg == "--quiet") {
            server.quiet = true;
        } else if (arg == "--max-connections") {
            value(text);
            try {
                server.maxConnections = static_cast<std::size_t>(std::stoul(text));
            } catch (const std::exception&) {
                server.maxConnections = 0;
            }
            if (server.maxConnections == 0) {
                std::cerr << "keelwright-cloud: --max-connections wants a positive number\n";
                return 2;
            }
        } else if (arg == "--max-per-address" || arg == "--header-timeout" || arg == "--idle-timeout") {
            value(text);
            unsigned long number = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number == 0 ||
                number > 86400) {
                std::cerr << "keelwright-cloud: " << arg << " wants a positive number\n";
                return 2;
            }
            if (arg == "--max-per-address") server.maxPerAddress = number;
            else if (arg == "--header-timeout") server.headerSeconds = static_cast<int>(number);
            else server.idleSeconds = static_cast<int>(number);
        } else if (arg == "--clock-offset") {  // for tests: shift the server clock (ms)
            value(text);
            try {
                cloud.clockOffsetMs = std::stoll(text);
            } catch (const std::exception&) {
                std::cerr << "keelwright-cloud: --clock-offset wants milliseconds\n";
                return 2;
            }
        } else if (arg == "--test-endpoints") {  // for tests: POST /__test/clock?advanceMs=N
            cloud.testEndpoints = true;
        } else {
            std::cerr << "keelwright-cloud: unknown option " << arg << "\n" << Usage;
            return 2;
        }
    }

    std::ifstream in(rulesFile, std::ios::binary);
    if (!in) {
        std::cerr << "keelwright-cloud: cannot read the rules file " << rulesFile << "\n";
        return 2;
    }
    std::ostringstream rulesText;
    rulesText << in.rdbuf();
    std::string error;
    auto rules = SecurityRules::Load(rulesText.str(), error);
    if (!rules) {
        std::cerr << "keelwright-cloud: " << rulesFile << ": " << error << "\n";
        return 2;
    }

    try {
        CloudService service(std::move(*rules), cloud);
        if (!server.dataFile.empty()) {
            auto state = ReadStateFile(server.dataFile, error);
            if (!state) {
                std::cerr << "keelwright-cloud: " << error << " (left untouched)\n";
                return 2;
            }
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
        return RunServer(service, server);
    } catch (const std::exception& e) {
        std::cerr << "[Cloud] stopped: " << e.what() << "\n";
        return 1;
    }
}
