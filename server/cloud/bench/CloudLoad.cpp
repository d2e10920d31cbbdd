// Load program: starts keelwright-cloud with the project's rules on a free loopback port, then
// 50 concurrent clients (one keep-alive connection each) GET a room record and PUT a room-sized
// mailbox message. Prints requests per second and latency percentiles. Bounded in requests and
// in time: bench_cloud_load [requests per client, default 400] [seconds per phase, default 20]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "testing/CloudProcess.h"

using namespace keelwright::cloud::testing;
using Json = nlohmann::json;

namespace {

// Also the size of the starting barrier in Phase: each thread there waits for this many, so the
// vector passed in must hold exactly this number of clients.
constexpr int Clients = 50;

// During a phase each thread touches just its own element, so no lock is needed; the totals are
// taken after the threads are joined.
struct Client {
    std::string uid, token, code;
    std::vector<double> latencies;  // milliseconds
    int failures = 0;
};

// Wall-clock time, because the room's expiry fields are points in time; durations are measured
// with the steady clock instead.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Runs one thread per client, each calling request until it has made its share or the time is up,
// then merges the latencies and prints one line. Results of the previous phase are cleared first,
// so the same clients can be reused. With the defaults a phase makes at most 50 * 400 = 20000
// requests.
void Phase(const char* name, std::vector<Client>& clients, int requests, double seconds,
           const std::function<Reply(HttpClient&, Client&, int)>& request) {
    for (auto& client : clients) {
        client.latencies.clear();
        client.failures = 0;
    }
    std::atomic<int> ready{0};
    // Looked at between requests only, so one already under way at the deadline still finishes and
    // is counted.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    auto started = std::chrono::steady_clock::now();
    for (auto& client : clients) {
        // The pointer is copied for each thread, while the other captures are references to locals
        // that stay alive until the joins below.
        threads.emplace_back([&, c = &client] {
            HttpClient http;
            // Threads announce themselves and spin until all are there, so early ones don't
            // measure a server that is still lightly loaded.
            ++ready;
            while (ready < Clients) std::this_thread::yield();
            for (int i = 0; i < requests && std::chrono::steady_clock::now() < deadline; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                Reply reply = request(http, *c, i);
                c->latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                // A request without an HTTP answer has status 0 and counts as failed too; its time
                // stays among the latencies.
                if (reply.status != 200) ++c->failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::vector<double> all;
    int failures = 0;
    for (const auto& client : clients) {
        all.insert(all.end(), client.latencies.begin(), client.latencies.end());
        failures += client.failures;
    }
    std::sort(all.begin(), all.end());
    // Picks from the sorted list by position: with 50 samples p99 gives 49.5, cut to index 49, the
    // last one. The min keeps the index in range and an empty list gives 0.
    auto percentile = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))]; };
    std::printf("%-4s %d clients: %zu requests in %.2f s = %.0f req/s; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms; %d failed\n",
                name, Clients, all.size(), elapsed, all.size() / elapsed, percentile(0.50), percentile(0.99),
                all.empty() ? 0.0 : all.back(), failures);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1.
    int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 20.0;
    // Done while there is a single thread, before any HttpClient is created.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // All clients share the loopback address, and 50 of them would exceed the default of 32
    // connections per address.
    ServerProcess server(KW_CLOUD_BINARY, KW_RULES_FILE, {"--max-per-address", "64"});
    if (server.port == 0) {
        std::cerr << "the server did not start: " << server.output << "\n";
        return 1;
    }
    auto url = [&](const Client& c, const std::string& path) {
        return server.Url("/keelwright/v1/" + path + ".json?ns=load&auth=" + c.token);
    };

    // Every client is a host with its own room.
    std::vector<Client> clients(Clients);
    for (int i = 0; i < Clients; ++i) {
        auto& c = clients[static_cast<std::size_t>(i)];
        // Each client signs up for an account of its own; the uid goes into its room as host and
        // the token into its URLs.
        Json account = Json::parse(Http("POST", server.Url("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=load"),
                                        R"({"returnSecureToken":true})").body);
        c.uid = account["localId"];
        c.token = account["idToken"];
        // Room for "B", nine hex digits and the terminator: client 10 gets B00000000A.
        char code[11];
        std::snprintf(code, sizeof code, "B%09X", i);
        c.code = code;
        // The room expires in 7,200,000 ms (two hours) and admits for 600,000 ms (ten minutes),
        // both well beyond the default phase lengths.
        Json room = {{"code", c.code}, {"mode", 1}, {"version", 2}, {"expires", NowMs() + 7'200'000},
                     {"admitUntil", NowMs() + 600'000}, {"open", true}, {"quick", false}, {"locked", false},
                     {"host", {{"uid", c.uid}, {"name", "Captain " + std::to_string(i)}, {"skin", "skin.oak"}}}};
        if (Http("PUT", url(c, "rooms/" + c.code), room.dump()).status != 200) {
            std::cerr << "could not create the rooms\n";
            return 1;
        }
    }
    // A mailbox message the size of a room record, as a battle writes them.
    const std::string payload(360, 'x');

    Phase("GET", clients, requests, seconds,
          [&](HttpClient& http, Client& c, int) { return http.Request("GET", url(c, "rooms/" + c.code)); });
    Phase("PUT", clients, requests, seconds, [&](HttpClient& http, Client& c, int i) {
        // Zero-padded so that keys sort in the order sent: the first is 00000001, matching seq 1.
        char key[16];
        std::snprintf(key, sizeof key, "%08d", i + 1);
        Json message = {{"type", "snapshot"}, {"json", payload}, {"seq", i + 1}};
        return http.Request("PUT", url(c, "mail/" + c.code + "/host/" + key), message.dump());
    });
    // The exit code is the server's own; failed requests show up in the printed lines but do not
    // change it.
    int code = server.Stop();
    curl_global_cleanup();
    return code;
}
