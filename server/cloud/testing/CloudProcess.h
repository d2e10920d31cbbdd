/*
 * Runs the server binary as a child, learns its port from the first line it prints, and sends
 * requests to it through libcurl. The ServerProcess constructor returns once that line has come or
 * the wait is over, so callers check port before they use Url. From then on a thread empties the
 * pipe until the child is gone, and Finish reaps the child and joins that thread. HttpClient
 * reuses one curl handle, and Http makes a fresh client for a single request.
 */
#pragma once

// A keelwright-cloud child process on a free loopback port, and a small blocking HTTP client,
// for the socket tests and the load program.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keelwright::cloud::testing {

using namespace std::chrono_literals;

// One server process; stopped (and reaped) when the object goes.
class ServerProcess {
public:
    // Blocks for up to about 10 s. Failure is not thrown: port stays 0, and output holds whatever
    // the child said, such as an error message. The extra options follow the fixed ones.
    ServerProcess(const std::string& binary, const std::string& rules, std::vector<std::string> extra) {
        std::vector<std::string> args{binary, "--listen", "127.0.0.1:0", "--rules", rules, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            // Both streams share the pipe, so start-up errors reach output too.
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and stdio buffers
            // copied from the parent, which exit would run a second time.
            _exit(127);
        }
        // While the parent held a write end, read would not report the end of the pipe, and
        // joining the draining thread would hang.
        close(out[1]);
        _out = out[0];
        // The first line names the port; the rest of the output is drained so the server never
        // blocks on a full pipe.
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            // Waits in steps of 100 ms, so the deadline is checked even when the child prints
            // nothing.
            pollfd p{_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            ssize_t n = read(_out, buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        output = line;
        auto colon = line.rfind(':');
        if (line.starts_with("keelwright-cloud listening on http://127.0.0.1:") && colon != std::string::npos) {
            port = std::atoi(line.c_str() + colon + 1);
        }
        // Takes the descriptor by value and uses no member, so it shares no state with the object.
        // It ends when the pipe's last write end closes.
        _drain = std::thread([fd = _out] {
            char buffer[4096];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }

    ~ServerProcess() { Stop(); }

    // SIGTERM, then the exit code (SIGKILL after 5 s).
    int Stop() { return Finish(true); }
    // The exit code of a process that ends by itself (SIGKILL after 5 s).
    int Wait() { return Finish(false); }

private:
    // Clears _pid once the child is reaped, so a later call, such as the destructor's after Stop,
    // just returns the stored code and signals no process that might have reused the number.
    int Finish(bool terminate) {
        if (_pid <= 0) return _exitCode;
        if (terminate) kill(_pid, SIGTERM);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(_pid, SIGKILL);
                // SIGKILL cannot be ignored, so this blocking wait ends and reaps the child.
                waitpid(_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        _pid = 0;
        // Joined before the descriptor is closed, because the thread is still reading from it.
        if (_drain.joinable()) _drain.join();
        close(_out);
        // -1 stands for a child ended by a signal, including the SIGKILL above.
        _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _exitCode;
    }

public:
    std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port) + target; }

    int port = 0;
    // What was read up to the port line; later output is thrown away.
    std::string output;

private:
    pid_t _pid = -1;
    int _out = -1;
    int _exitCode = -1;
    std::thread _drain;
};

struct Reply {
    long status = 0;
    std::string body;
};

// curl may deliver a body in several pieces, so each is appended. Returning anything but the full
// size would make it abort the transfer.
inline size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One connection kept open across requests (HTTP keep-alive).
class HttpClient {
public:
    HttpClient() : _curl(curl_easy_init()) {}
    ~HttpClient() { curl_easy_cleanup(_curl); }
    // Two owners of one handle would clean it up twice.
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Blocks for at most 5 s. Without a completed exchange status stays 0, though body may hold a
    // part that had arrived.
    Reply Request(const std::string& method, const std::string& url, const std::string& body = {},
                  const std::string& contentType = "application/json") {
        Reply reply;
        CURL* curl = _curl;
        // Drops the options of the previous request, so a PUT's body does not carry over into a
        // GET, but keeps the open connection.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
        // Sends "/../" in a path unchanged, where curl would otherwise resolve it before sending.
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");  // loopback only, whatever the environment says
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
        std::string header = "Content-Type: " + contentType;
        curl_slist* list = curl_slist_append(nullptr, header.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        // Write methods send a body even when it is empty. curl does not copy the text, so body
        // must live until the transfer is done, and the explicit size lets it contain zero bytes.
        if (!body.empty() || method == "PUT" || method == "POST" || method == "PATCH") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        }
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        // curl does not copy the header list either, so it is freed only after the transfer.
        curl_slist_free_all(list);
        return reply;
    }

private:
    CURL* _curl;
};

// One request on a connection of its own.
inline Reply Http(const std::string& method, const std::string& url, const std::string& body = {},
                  const std::string& contentType = "application/json") {
    HttpClient client;
    return client.Request(method, url, body, contentType);
}

}  // namespace keelwright::cloud::testing
