#pragma once

#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The services of a small cluster on loopback, started and stopped by a test as an operator would:
// Redis, PostgreSQL (as an unprivileged user when the test runs as root), the stand-in sign-in
// service and keelwright-server instances. Every process runs in a process group of its own, so a
// pause (SIGSTOP) reaches all of it, PostgreSQL's backends included, and it dies with the test.
namespace keelwright::cluster {

using Clock = std::chrono::steady_clock;

int FreeLoopbackPort();
// True once something accepts on 127.0.0.1:port, within the limit.
bool WaitForPort(int port, std::chrono::milliseconds limit);

// One child process whose output goes to a log file.
class Service {
public:
    Service() = default;
    Service(const std::string& exe, const std::vector<std::string>& args, const std::string& log, uid_t uid = 0,
            gid_t gid = 0);
    ~Service() { Stop(); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool Running();
    pid_t Pid() const { return _pid; }
    // The whole process group.
    void Signal(int sig) const;
    void Pause() const;
    void Resume() const;
    // The exit code once it ends within the limit (128 + signal when killed), or nullopt.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    // `sig` first (after waking it), then SIGKILL to the group once the limit is over.
    void Stop(int sig = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The first line of the log containing `marker`, waited for with a bound.
    std::optional<std::string> WaitForLine(const std::string& marker, std::chrono::milliseconds limit);
    const std::string& Log() const { return _log; }
    // User and system CPU seconds the process has used so far (0 once it ended).
    double CpuSeconds() const;

private:
    pid_t _pid = -1;
    std::string _log;
};

// A folder under the temporary directory, removed with everything in it unless kept.
class Scratch {
public:
    Scratch();
    ~Scratch();
    const std::string& Path() const { return _path; }
    void Keep() { _keep = true; }

private:
    std::string _path;
    bool _keep = false;
};

class Redis {
public:
    // Why no Redis can be started here ("" when one can).
    static std::string Missing();
    Redis(const std::string& folder, bool appendOnly);
    ~Redis();
    bool Ready() const { return _why.empty(); }
    const std::string& Why() const { return _why; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(_port); }
    // Shuts down cleanly and starts again on the same port: with its append-only file when it keeps
    // one, empty otherwise.
    bool Restart();
    void Pause() { _process->Pause(); }
    void Resume() { _process->Resume(); }

private:
    bool Start();
    std::string _exe, _folder, _why;
    int _port = 0;
    int _starts = 0;
    bool _appendOnly = false;
    std::unique_ptr<Service> _process;
};

class Postgres {
public:
    explicit Postgres(const std::string& folder);
    ~Postgres();
    bool Ready() const { return _why.empty(); }
    const std::string& Why() const { return _why; }
    std::string Url(const std::string& database) const;
    // A fresh, empty database.
    bool CreateDatabase(const std::string& name);
    // Fast shutdown, then the same cluster on the same port again.
    bool Restart();
    void Pause() { _process->Pause(); }
    void Resume() { _process->Resume(); }
    const std::string& Log() const { return _process->Log(); }

private:
    bool Start();
    bool Accepting();
    std::string _folder, _bin, _why;
    uid_t _uid = 0;
    gid_t _gid = 0;
    int _port = 0;
    int _starts = 0;
    std::unique_ptr<Service> _process;
};

// keelwright-cloud as the sign-in service: anonymous accounts with their ID tokens.
class SignIn {
public:
    SignIn(const std::string& exe, const std::string& folder);
    bool Ready() const { return _port > 0; }
    // What the match server's --auth takes.
    std::string AuthUrl() const;
    struct Account {
        std::string id;     // the account the server stores ratings under
        std::string token;  // what the game sends in queue_join
    };
    std::optional<Account> SignUp();

private:
    std::unique_ptr<Service> _process;
    int _port = 0;
};

// One keelwright-server instance on a fixed port: restarted on the same one.
class Instance {
public:
    Instance(std::string exe, std::vector<std::string> args, std::string log);
    bool Start(std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Starts without waiting: for starting several at once.
    void Launch();
    bool AwaitListening(std::chrono::milliseconds limit);
    void Kill();
    void Pause() { _process->Pause(); }
    void Resume() { _process->Resume(); }
    void Stop();
    bool Running() { return _process && _process->Running(); }
    std::optional<int> Wait(std::chrono::milliseconds limit) { return _process->Wait(limit); }
    int Port() const { return _port; }
    const std::string& Log() const { return _log; }
    // CPU seconds of every start so far.
    double CpuSeconds() const { return _cpu + (_process ? _process->CpuSeconds() : 0.0); }

private:
    std::string _exe, _log;
    double _cpu = 0;  // of the starts that ended
    std::vector<std::string> _args;
    int _port = 0;
    int _starts = 0;
    std::unique_ptr<Service> _process;
};

// The last lines of a log, for a failure message.
std::string Tail(const std::string& path, size_t lines);

}  // namespace keelwright::cluster
