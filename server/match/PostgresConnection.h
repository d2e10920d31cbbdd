#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace keelwright {

// A statement's result, freed on every path; empty when the statement did not run to its end.
class PostgresResult {
public:
    PostgresResult() = default;
    explicit PostgresResult(pg_result* result) : _r(result) {}
    ~PostgresResult();
    PostgresResult(PostgresResult&& o) noexcept : _r(o._r) { o._r = nullptr; }
    PostgresResult& operator=(PostgresResult&& o) noexcept;
    PostgresResult(const PostgresResult&) = delete;
    PostgresResult& operator=(const PostgresResult&) = delete;

    // The statement ran: a command, or a query with rows.
    bool Done() const;
    int Rows() const;
    std::string_view Value(int row, int column) const;
    // The rows a command touched (an INSERT's "1" or "0").
    int Affected() const;

private:
    pg_result* _r = nullptr;
};

// One libpq connection whose every call ends by a deadline, the PostgreSQL server's answer or not:
// the socket is waited on with poll (libpq's own calls would wait as long as a stopped server
// keeps the socket open). A call that runs out of time closes the connection (what it left
// half-done is rolled back by the server); the next Open makes a new one. A connection the server
// dropped (it restarted) still reports itself open until a statement finds it dead: Broken() then
// tells the caller to Open again (a reset) and run its work once more. Sessions have a statement
// time-out and TCP keepalives. Not for calls from several threads at once.
class PostgresConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // `url` is a libpq connection string or URI; its own settings win over the defaults.
    explicit PostgresConnection(std::string url);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Open (opening it, or resetting a broken one, when it is not).
    bool Open(Deadline deadline);
    // Runs one statement with text parameters, bound (never spliced into the text).
    PostgresResult Exec(std::string_view sql, const std::vector<std::string>& params, Deadline deadline);
    // Whether the connection broke (or was closed) since the last Open.
    bool Broken() const;
    void Close();
    // Why the last call failed, for the log.
    const std::string& Error() const { return _error; }

private:
    // Drives a connection being opened (or reset) to its end.
    bool Finish(Deadline deadline, bool reset);
    // Waits until the socket is readable (or also writable); false at the deadline.
    bool Wait(bool write, Deadline deadline);
    void Fail(std::string what);

    std::string _url;
    pg_conn* _db = nullptr;
    std::string _error;
};

}  // namespace keelwright
