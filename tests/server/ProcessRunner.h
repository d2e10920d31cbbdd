/*
 * Forks a child whose standard output goes into a pipe, then lets the test read its lines, signal
 * it and collect its exit code. Reading consumes the output, so markers have to be awaited in the
 * order the program prints them. A child that Wait has not collected is killed and reaped by the
 * destructor.
 */
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace keelwright::testing {

// A program started for a test, its standard output readable line by line with a time limit.
class ProcessRunner {
public:
    ProcessRunner(const std::string& exe, const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process, which exit would run and flush a second time.
            _exit(127);
        }
        // While the parent held this write end open, read would never report end of file after the
        // child ends.
        close(out[1]);
        _out = out[0];
    }
    ~ProcessRunner() {
        if (_pid > 0 && !_exited) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_out >= 0) close(_out);
    }
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // The next line of output containing `marker`, or nullopt after the time limit.
    std::optional<std::string> WaitForLine(const std::string& marker, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (auto nl = _buffer.find('\n'); nl != std::string::npos; nl = _buffer.find('\n')) {
                std::string line = _buffer.substr(0, nl);
                // Removed before the marker is checked, so skipped lines are gone for later calls
                // too; a partial last line stays buffered until its newline arrives.
                _buffer.erase(0, nl + 1);
                if (line.find(marker) != std::string::npos) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || _out < 0) return std::nullopt;
            pollfd p{_out, POLLIN, 0};
            // Covers a timeout and an interrupted poll alike: the loop recomputes the time left
            // and decides there.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(_out, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            _buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // The port of a "... 127.0.0.1:PORT ..." line.
    static int PortIn(const std::string& line) {
        const auto at = line.find("127.0.0.1:");
        // The 10 is the length of the searched text, and atoi stops at the first character after
        // the digits. A line without the address gives 0.
        return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 10);
    }

    void Signal(int sig) {
        // After the child is reaped its pid may belong to another process, hence the check.
        if (_pid > 0 && !_exited) kill(_pid, sig);
    }
    // The exit code, or nullopt when it is still running after the limit.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _exited = true;
                // Death by a signal is told apart as the shell does it: SIGKILL (9) gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    pid_t _pid = -1;
    int _out = -1;
    bool _exited = false;
    std::string _buffer;
};

}  // namespace keelwright::testing
