#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Redis and PostgreSQL servers a test starts for itself on loopback, in temporary folders, and
// stops when it ends. Each reports why it could not start, so the test can skip with that reason.
namespace keelwright::testing {

inline int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

inline std::string FindProgram(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates)
        if (access(c.c_str(), X_OK) == 0) return c;
    return {};
}

// A child process, optionally run as an unprivileged user; stopped with `stopSignal` when dropped.
class ServiceProcess {
public:
    ServiceProcess() = default;
    ServiceProcess(const std::string& exe, const std::vector<std::string>& args, uid_t uid, gid_t gid,
                   int stopSignal = SIGTERM)
        : _stopSignal(stopSignal) {
        _pid = fork();
        if (_pid == 0) {
            // The service's own chatter stays out of the test's output.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
                close(quiet);
            }
            if (getuid() == 0 && uid != 0 && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ServiceProcess() { Stop(); }
    ServiceProcess(ServiceProcess&& o) noexcept { *this = std::move(o); }
    ServiceProcess& operator=(ServiceProcess&& o) noexcept {
        std::swap(_pid, o._pid);
        std::swap(_stopSignal, o._stopSignal);
        return *this;
    }
    bool Running() const { return _pid > 0 && waitpid(_pid, nullptr, WNOHANG) == 0; }
    pid_t Pid() const { return _pid; }
    // SIGSTOP stalls the service (as a long pause of its machine would), SIGCONT lets it go on.
    void Signal(int signal) const {
        if (_pid > 0) kill(_pid, signal);
    }
    // The exit code of a process that runs to its end (at most `limit`), or -1.
    int Finish(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (_pid > 0 && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void Stop() {
        if (_pid <= 0) return;
        kill(_pid, _stopSignal);
        if (Finish(std::chrono::seconds(5)) == -1 && _pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        _pid = -1;
    }

private:
    pid_t _pid = -1;
    int _stopSignal = SIGTERM;
};

// A folder under the temporary directory, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kw_service_XXXXXX").string();
        if (mkdtemp(pattern.data())) _path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
    }
    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

// A throw-away Redis on loopback, with no persistence unless asked for (`appendonly yes`), and any
// other settings given (`--cluster-enabled yes`).
class RedisFixture {
public:
    explicit RedisFixture(bool appendOnly = false, std::vector<std::string> settings = {})
        : _appendOnly(appendOnly), _settings(std::move(settings)) {
        _exe = FindProgram({"/usr/bin/redis-server", "/usr/local/bin/redis-server"});
        if (_exe.empty()) {
            _why = "redis-server is not installed (scripts/setup installs it)";
            return;
        }
        _port = FreeLoopbackPort();
        Launch();
    }
    bool Ready() const { return _why.empty(); }
    const std::string& Why() const { return _why; }
    int Port() const { return _port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(_port); }
    void Pause() const { _process.Signal(SIGSTOP); }
    void Resume() const { _process.Signal(SIGCONT); }
    // Stops Redis and starts it again on the same port: without persistence every key is gone.
    bool Restart() {
        _process.Stop();
        return Launch();
    }

private:
    bool Launch() {
        std::vector<std::string> args{"--bind",       "127.0.0.1", "--port", std::to_string(_port),
                                      "--save",       "",          "--appendonly", _appendOnly ? "yes" : "no",
                                      "--dir",        _folder.Path(), "--logfile", ""};
        args.insert(args.end(), _settings.begin(), _settings.end());
        _process = ServiceProcess(_exe, args, 0, 0);
        if (!WaitForPort()) _why = "redis-server did not start";
        return _why.empty();
    }
    bool WaitForPort() {
        for (int i = 0; i < 250; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(_port));
            const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(fd);
            if (ok) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    TempFolder _folder;
    ServiceProcess _process;
    std::string _exe;
    bool _appendOnly = false;
    std::vector<std::string> _settings;
    int _port = 0;
    std::string _why;
};

// A throw-away PostgreSQL cluster (initdb in a temporary folder), run as `nobody` when the test
// runs as root, since PostgreSQL refuses to run as root.
class PostgresFixture {
public:
    PostgresFixture() {
        std::vector<std::string> initdbs, servers;
        std::error_code ec;
        for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            initdbs.push_back((version.path() / "bin/initdb").string());
            servers.push_back((version.path() / "bin/postgres").string());
        }
        const std::string initdb = FindProgram(initdbs);
        const std::string postgres = FindProgram(servers);
        if (initdb.empty() || postgres.empty()) {
            _why = "PostgreSQL is not installed (scripts/setup installs it)";
            return;
        }
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (uid == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody) {
                _why = "no unprivileged user to run PostgreSQL as";
                return;
            }
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            if (chown(_folder.Path().c_str(), uid, gid) != 0) {
                _why = "cannot hand the data folder to the unprivileged user";
                return;
            }
        }
        const std::string data = _folder.Path() + "/data";
        ServiceProcess init(initdb, {"-D", data, "-A", "trust", "-U", "kw", "--no-sync", "-E", "UTF8"}, uid, gid);
        if (init.Finish(std::chrono::seconds(60)) != 0) {
            _why = "initdb failed";
            return;
        }
        _port = FreeLoopbackPort();
        _postgres = postgres;
        _uid = uid;
        _gid = gid;
        if (!Start()) _why = "postgres did not start";
    }
    ~PostgresFixture() { Resume(); }
    bool Ready() const { return _why.empty(); }
    const std::string& Why() const { return _why; }
    std::string Url() const { return Url("postgres"); }
    std::string Url(const std::string& database) const {
        return "postgresql://kw@127.0.0.1:" + std::to_string(_port) + "/" + database;
    }

    // Stops the server (dropping every connection) and starts it again on the same data and port.
    bool Restart() {
        Resume();
        _process.Stop();
        return Start();
    }
    // Stops the server and its sessions in their tracks (SIGSTOP), as a stalled machine would: its
    // sockets stay open and answer nothing. Resume() lets them go on.
    void Pause() { Signal(SIGSTOP); }
    void Resume() {
        if (_paused) Signal(SIGCONT);
    }

private:
    bool Start() {
        // SIGINT is PostgreSQL's fast shutdown.
        const std::string data = _folder.Path() + "/data";
        _process = ServiceProcess(_postgres,
                                  {"-D", data, "-p", std::to_string(_port), "-k", _folder.Path(), "-c",
                                   "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "logging_collector=off"},
                                  _uid, _gid, SIGINT);
        return WaitUntilAccepting(_postgres);
    }
    // The postmaster, then every process it started (the sessions and the server's own workers).
    void Signal(int signal) {
        const pid_t postmaster = _process.Pid();
        if (postmaster <= 0) return;
        kill(postmaster, signal);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
            if (!stat) continue;
            int pid = 0, parent = 0;
            char state = 0;
            // "pid (comm) state ppid ...": the command may hold spaces, so read past its last ')'.
            char line[512] = {};
            const size_t read = std::fread(line, 1, sizeof line - 1, stat);
            std::fclose(stat);
            const char* close = std::strrchr(line, ')');
            if (!read || !close || std::sscanf(line, "%d", &pid) != 1 ||
                std::sscanf(close + 1, " %c %d", &state, &parent) != 2)
                continue;
            if (parent == postmaster) kill(pid, signal);
        }
        _paused = signal == SIGSTOP;
    }

    bool WaitUntilAccepting(const std::string& postgres) {
        const std::string isready = std::filesystem::path(postgres).parent_path() / "pg_isready";
        for (int i = 0; i < 250; ++i) {
            if (!_process.Running()) return false;
            ServiceProcess probe(isready, {"-q", "-h", "127.0.0.1", "-p", std::to_string(_port)}, 0, 0);
            if (probe.Finish(std::chrono::seconds(5)) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return false;
    }

    TempFolder _folder;
    ServiceProcess _process;
    std::string _postgres;
    uid_t _uid = 0;
    gid_t _gid = 0;
    int _port = 0;
    bool _paused = false;
    std::string _why;
};

}  // namespace keelwright::testing
