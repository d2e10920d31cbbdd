/*
 * Runs the child processes that a cluster test needs and tells the test when they are ready.
 * Service is the base: it forks a program into a process group, sends its output to a log and
 * reaps it. Redis, Postgres, SignIn and Instance hold a Service and add the arguments and a
 * readiness check: an accepting port, a working libpq connection, or a "listening on" line in the
 * log. Redis, Postgres and Instance choose their port once, in the constructor, so an address
 * handed out earlier stays valid over restarts. The old process has to end before a new one is
 * started on that port.
 */
#include "ClusterRig.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FleetClient.h"
#include "core/Json.h"

namespace keelwright::cluster {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The socket is
// closed before returning so that the service started next can bind the same number. The result is
// 0 when binding fails.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Tries a fresh socket about every 20 ms, since a socket whose connect failed is not reused. With
// a limit of zero it returns false without trying.
bool WaitForPort(int port, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// ---- Service ----

Service::Service(const std::string& exe, const std::vector<std::string>& args, const std::string& log, uid_t uid,
                 gid_t gid)
    : _log(log) {
    // Taken before the fork, so the child can tell later whether its parent is still the same
    // process.
    const pid_t parent = getpid();
    _pid = fork();
    if (_pid == 0) {
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        // The group goes first: after setuid the process no longer has the right to change it. A
        // uid of 0 means "keep the current user", and a test that is not root ignores both values.
        if (getuid() == 0 && uid != 0 && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        // Dies with the test, however the test ends (set after the change of user, which clears it).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died between fork and prctl, no death signal will come any more. The child
        // has then been handed to another parent, and it ends here instead of running on alone.
        if (getppid() != parent) _exit(125);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached when execv failed. _exit skips the exit handlers and stream buffers copied from
        // the test, which would otherwise run or be written twice. Codes 125, 126 and 127 tell the
        // three failures in the child apart.
        _exit(127);
    }
    if (_pid > 0) setpgid(_pid, _pid);  // either side may get there first
}

// Reads the times from /proc, so it has to be called before the process is reaped; after that _pid
// is -1 and the result is 0.
double Service::CpuSeconds() const {
    if (_pid <= 0) return 0.0;
    std::ifstream stat("/proc/" + std::to_string(_pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so counting fields is reliable only after the last ')'. Skipping two characters
    // lands on the third field.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // utime and stime are the 14th and 15th fields; the rest starts at the third.
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());
    // The kernel counts in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Wait(0ms) reaps a child that has ended and its exit code is dropped here. A caller that needs
// the code must call Wait itself, without asking Running first.
bool Service::Running() { return _pid > 0 && !Wait(0ms); }

namespace {

// Every process below `root`, from /proc (PostgreSQL's backends lead sessions of their own, so the
// process group does not reach them).
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        // A process may end between listing /proc and opening its stat file; the text is then
        // empty and the entry is skipped.
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        parents.emplace_back(std::atoi(name.c_str()), parent);
    }
    // The list grows while it is walked, so grandchildren are found too. With root 100, 101 below
    // 100 and 102 below 101, it becomes 100, 101, 102, and the root is taken out at the end.
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == found[i]) found.push_back(pid);
    found.erase(found.begin());
    return found;
}

}  // namespace

void Service::Signal(int sig) const {
    if (_pid <= 0) return;
    // The negative number addresses the whole group. Descendants that are in the group as well get
    // the signal a second time from the loop.
    kill(-_pid, sig);
    for (const pid_t child : Descendants(_pid)) kill(child, sig);
}

void Service::Pause() const { Signal(SIGSTOP); }
void Service::Resume() const { Signal(SIGCONT); }

// Polls with WNOHANG and looks once before checking the deadline, so a limit of zero is a plain
// "has it ended?". Reaping sets _pid to -1, which turns the later calls into no-ops. A child
// killed by SIGKILL (9) gives 137.
std::optional<int> Service::Wait(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        if (_pid <= 0) return std::nullopt;
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            // What the group left behind (PostgreSQL's backends) goes with it.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void Service::Stop(int sig, std::chrono::milliseconds limit) {
    if (_pid <= 0) return;
    const pid_t group = _pid;
    // Listed while the parent still lives: once it has ended, its children get another parent and
    // can no longer be found from here.
    const std::vector<pid_t> children = Descendants(_pid);
    // A paused process would not act on SIGTERM or SIGINT until it is continued.
    Signal(SIGCONT);
    kill(_pid, sig);
    if (!Wait(limit)) {
        kill(-group, SIGKILL);
        for (const pid_t child : children) kill(child, SIGKILL);
        // SIGKILL still leaves a process entry to reap, and this wait collects it.
        Wait(5s);
    }
}

std::optional<std::string> Service::WaitForLine(const std::string& marker, std::chrono::milliseconds limit) {
    // The log is read again from its beginning on each pass, and at least once even with a limit
    // of zero. Since logs are appended to, a line from an earlier start matches too.
    const auto end = Clock::now() + limit;
    do {
        std::ifstream in(_log);
        std::string line;
        while (std::getline(in, line))
            if (line.find(marker) != std::string::npos) return line;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < end);
    return std::nullopt;
}

std::string Tail(const std::string& path, size_t lines) {
    std::ifstream in(path);
    std::deque<std::string> last;
    std::string line;
    while (std::getline(in, line)) {
        last.push_back(line);
        // Holds at most `lines` entries by dropping the oldest, so a long log is not kept in
        // memory. A missing file gives an empty text.
        if (last.size() > lines) last.pop_front();
    }
    std::string out;
    for (const auto& l : last) out += "    " + l + "\n";
    return out;
}

// ---- Scratch ----

Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kw_cluster_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place. When it fails, _path stays empty and
    // the destructor removes nothing.
    if (mkdtemp(pattern.data())) _path = pattern;
    std::error_code ec;
    fs::permissions(_path, fs::perms::all, ec);  // PostgreSQL's user writes below it
}

Scratch::~Scratch() {
    std::error_code ec;
    if (!_path.empty() && !_keep) fs::remove_all(_path, ec);
}

namespace {

// The order of the candidates is their preference: the first one that is executable wins.
std::string FindProgram(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates)
        if (access(c.c_str(), X_OK) == 0) return c;
    return {};
}

}  // namespace

// ---- Redis ----

namespace {
std::string RedisProgram() { return FindProgram({"/usr/bin/redis-server", "/usr/local/bin/redis-server"}); }
}  // namespace

std::string Redis::Missing() {
    return RedisProgram().empty() ? "redis-server is not installed (scripts/setup installs it)" : "";
}

Redis::Redis(const std::string& folder, bool appendOnly) : _folder(folder + "/redis"), _appendOnly(appendOnly) {
    _exe = RedisProgram();
    if (_exe.empty()) {
        _why = Missing();
        return;
    }
    // Chosen once, so that Address() holds after a Restart.
    _port = FreeLoopbackPort();
    if (!Start()) _why = "redis-server did not start (" + (_folder + "/redis.log") + ")";
}

Redis::~Redis() {
    if (_process) _process->Stop();
}

bool Redis::Start() {
    std::error_code ec;
    const std::string data = _folder + "/data";
    fs::create_directories(data, ec);
    ++_starts;
    // The new Service is built before the assignment destroys the old one, so Restart has to stop
    // the old process first or the two would compete for the port. The data folder is created
    // above because redis-server does not start without its --dir.
    _process = std::make_unique<Service>(
        _exe,
        std::vector<std::string>{"--bind", "127.0.0.1", "--port", std::to_string(_port), "--save", "", "--appendonly",
                                 _appendOnly ? "yes" : "no", "--dir", data, "--logfile", ""},
        _folder + "/redis.log");
    return WaitForPort(_port, 10s);
}

bool Redis::Restart() {
    // Needs a Redis that was started, so check Ready() before. Waiting for the process to end also
    // keeps it from writing into the folder removed below.
    _process->Stop(SIGTERM, 10s);
    if (!_appendOnly) {
        std::error_code ec;
        fs::remove_all(_folder + "/data", ec);  // nothing survives a restart without persistence
    }
    return Start();
}

// ---- Postgres ----

Postgres::Postgres(const std::string& folder) : _folder(folder + "/postgres") {
    std::error_code ec;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (access((version.path() / "bin/postgres").c_str(), X_OK) == 0 &&
            access((version.path() / "bin/initdb").c_str(), X_OK) == 0)
            _bin = (version.path() / "bin").string();
    // With several versions installed, the last one the directory listing yields is taken. It
    // needs both postgres and initdb.
    if (_bin.empty()) {
        _why = "PostgreSQL is not installed (scripts/setup installs it)";
        return;
    }
    fs::create_directories(_folder, ec);
    _uid = getuid();
    _gid = getgid();
    // PostgreSQL refuses to run as root, so a root test hands the folder to "nobody" and runs both
    // programs as that user.
    if (_uid == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) {
            _why = "no unprivileged user to run PostgreSQL as";
            return;
        }
        _uid = nobody->pw_uid;
        _gid = nobody->pw_gid;
        if (chown(_folder.c_str(), _uid, _gid) != 0) {
            _why = "cannot hand PostgreSQL's folder to the unprivileged user";
            return;
        }
    }
    // "trust" lets the user kw in without a password, which is why Url carries none. The user name
    // here and the one in Url must stay the same.
    Service init(_bin + "/initdb", {"-D", _folder + "/data", "-A", "trust", "-U", "kw", "--no-sync", "-E", "UTF8"},
                 _folder + "/initdb.log", _uid, _gid);
    // A timeout gives nullopt, which also differs from 0, so it counts as a failure. The
    // destructor of `init` then ends the program.
    if (init.Wait(60s) != 0) {
        _why = "initdb failed (" + _folder + "/initdb.log)";
        return;
    }
    _port = FreeLoopbackPort();
    if (!Start()) _why = "postgres did not start (" + _folder + "/postgres.log)";
}

Postgres::~Postgres() {
    if (_process) _process->Stop(SIGINT, 10s);  // SIGINT: PostgreSQL's fast shutdown
}

bool Postgres::Start() {
    ++_starts;
    // The -k option puts the Unix socket into the cluster's own folder, where the unprivileged
    // user may write. Skipping fsync spares disk flushes; data then depends on the operating
    // system staying up, not on the server process.
    _process = std::make_unique<Service>(
        _bin + "/postgres",
        std::vector<std::string>{"-D", _folder + "/data", "-p", std::to_string(_port), "-k", _folder, "-c",
                                 "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "logging_collector=off", "-c",
                                 "max_connections=200"},
        _folder + "/postgres.log", _uid, _gid);
    for (const auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
        // Ends the wait at once when postgres has exited, for example over a bad option, instead
        // of using up the 20 seconds.
        if (!_process->Running()) return false;
        if (Accepting()) return true;
    }
    return false;
}

bool Postgres::Accepting() {
    // A full login and not just a port check, since PostgreSQL turns clients away while it is
    // still starting up. The "postgres" database is there from initdb on. PQfinish is needed for a
    // failed connection as well.
    PGconn* db = PQconnectdb((Url("postgres") + "?connect_timeout=2").c_str());
    const bool ok = db && PQstatus(db) == CONNECTION_OK;
    PQfinish(db);
    return ok;
}

// Ends without a query part, because the callers in this class append their own
// "?connect_timeout=".
std::string Postgres::Url(const std::string& database) const {
    return "postgresql://kw@127.0.0.1:" + std::to_string(_port) + "/" + database;
}

bool Postgres::CreateDatabase(const std::string& name) {
    PGconn* db = PQconnectdb((Url("postgres") + "?connect_timeout=5").c_str());
    bool ok = db && PQstatus(db) == CONNECTION_OK;
    if (ok) {
        // The name is the test's own (letters, digits and underscores).
        PGresult* r = PQexec(db, ("CREATE DATABASE " + name).c_str());
        // An existing name makes the command fail and the result false. The name is not quoted, so
        // PostgreSQL folds it to lower case: "KwTest" becomes kwtest, and Url needs that form.
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(db);
    return ok;
}

bool Postgres::Restart() {
    _process->Stop(SIGINT, 20s);
    return Start();
}

// ---- SignIn ----

SignIn::SignIn(const std::string& exe, const std::string& folder) {
    // Every instance asks from 127.0.0.1, a few hundred checks at once when players come back after a
    // fault: the stand-in must not be the narrow part a real sign-in service is not.
    _process = std::make_unique<Service>(exe,
                                         std::vector<std::string>{"--listen", "127.0.0.1:0", "--quiet",
                                                                  "--max-connections", "4096", "--max-per-address", "4096"},
                                         folder + "/cloud.log");
    const auto line = _process->WaitForLine("listening on", 10s);
    if (!line) return;
    const auto at = line->find("127.0.0.1:");
    if (at != std::string::npos) _port = std::atoi(line->c_str() + at + 10);
}

std::string SignIn::AuthUrl() const {
    return "http://127.0.0.1:" + std::to_string(_port) + "/identitytoolkit.googleapis.com?key=test";
}

std::optional<SignIn::Account> SignIn::SignUp() {
    const auto [status, body] = HttpExchange(_port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test",
                                             R"({"returnSecureToken":true})", 5s);
    if (status != 200) return std::nullopt;
    // Parsing without exceptions: a broken body gives a discarded value, which is no object and
    // ends in nullopt.
    const Json j = Json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("idToken") || !j.contains("localId")) return std::nullopt;
    return Account{j["localId"].get<std::string>(), j["idToken"].get<std::string>()};
}

// ---- Instance ----

Instance::Instance(std::string exe, std::vector<std::string> args, std::string log)
    : _exe(std::move(exe)), _log(std::move(log)), _args(std::move(args)) {
    _port = FreeLoopbackPort();
    _args.insert(_args.begin(), {"--listen", "127.0.0.1:" + std::to_string(_port)});
}

void Instance::Launch() {
    // Takes over the CPU time of the previous process before its Service is replaced. After Kill
    // this adds 0, because that process was already counted and reaped, so nothing is counted
    // twice. A process that still runs must be ended first, as both would use the same port.
    if (_process) _cpu += _process->CpuSeconds();
    ++_starts;
    // The temporary stream is flushed and closed at the end of the statement, so the marker stands
    // in the log before the new process writes. AwaitListening depends on that order.
    std::ofstream(_log, std::ios::app) << "==== start " << _starts << "\n";
    _process = std::make_unique<Service>(_exe, _args, _log);
}

bool Instance::AwaitListening(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        // Needs a Launch before it. A server that ended early is noticed here rather than at the
        // limit.
        if (!_process->Running()) return false;
        // The log holds every start: only this start's line counts.
        std::ifstream in(_log);
        std::string line;
        int start = 0;
        while (std::getline(in, line)) {
            // The marker is 11 characters long, so "==== start 3" yields 3.
            if (line.rfind("==== start ", 0) == 0) start = std::atoi(line.c_str() + 11);
            else if (start == _starts && line.find("listening on") != std::string::npos) return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool Instance::Start(std::chrono::milliseconds limit) {
    Launch();
    return AwaitListening(limit);
}

void Instance::Kill() {
    // Read before the signal, since the times are gone once the process is reaped. The Service
    // object stays, so Running() and Wait() can still be called.
    _cpu += _process->CpuSeconds();
    _process->Signal(SIGKILL);
    _process->Wait(5s);
}

void Instance::Stop() {
    if (!_process) return;
    // Counted before the shutdown, so the CPU time of the shutdown itself is left out. After the
    // reset, CpuSeconds() rests on _cpu alone.
    _cpu += _process->CpuSeconds();
    _process->Stop(SIGTERM, 5s);
    _process.reset();
}

}  // namespace keelwright::cluster
