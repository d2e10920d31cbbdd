#include "PostgresConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace keelwright {

namespace {

// Defaults an operator's connection string may override. A statement the server works on for longer
// than the statement time-out is cancelled there; a server that stops answering at all is noticed
// by the keepalives (and by each call's deadline here).
constexpr struct {
    const char* keyword;
    const char* value;
} Defaults[] = {
    {"connect_timeout", "5"},
    {"keepalives", "1"},
    {"keepalives_idle", "10"},
    {"keepalives_interval", "5"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "10000"},
    {"options", "-c statement_timeout=5000"},
    {"application_name", "keelwright-server"},
};

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "unknown error" : text;
}

}  // namespace

PostgresResult::~PostgresResult() { PQclear(_r); }

PostgresResult& PostgresResult::operator=(PostgresResult&& o) noexcept {
    std::swap(_r, o._r);
    return *this;
}

bool PostgresResult::Done() const {
    const ExecStatusType status = _r ? PQresultStatus(_r) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PostgresResult::Rows() const { return _r ? PQntuples(_r) : 0; }

std::string_view PostgresResult::Value(int row, int column) const {
    if (!_r || row >= PQntuples(_r) || column >= PQnfields(_r)) return {};
    return {PQgetvalue(_r, row, column), static_cast<size_t>(PQgetlength(_r, row, column))};
}

int PostgresResult::Affected() const { return _r ? std::atoi(PQcmdTuples(_r)) : 0; }

PostgresConnection::PostgresConnection(std::string url) : _url(std::move(url)) {}

PostgresConnection::~PostgresConnection() { Close(); }

void PostgresConnection::Close() {
    if (_db) PQfinish(_db);
    _db = nullptr;
}

bool PostgresConnection::Broken() const { return !_db || PQstatus(_db) != CONNECTION_OK; }

void PostgresConnection::Fail(std::string what) { _error = std::move(what); }

bool PostgresConnection::Open(Deadline deadline) {
    if (_db && PQstatus(_db) == CONNECTION_OK) return true;
    if (_db) {
        // A connection the server dropped is made again with the same settings.
        if (!PQresetStart(_db)) {
            Fail(Trimmed(PQerrorMessage(_db)));
            Close();
            return false;
        }
        return Finish(deadline, true);
    }
    std::vector<const char*> keywords, values;
    for (const auto& setting : Defaults) {
        keywords.push_back(setting.keyword);
        values.push_back(setting.value);
    }
    // The operator's connection string last, so that its own settings win.
    keywords.push_back("dbname");
    values.push_back(_url.c_str());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    _db = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (!_db || PQstatus(_db) == CONNECTION_BAD) {
        Fail(_db ? Trimmed(PQerrorMessage(_db)) : "out of memory");
        Close();
        return false;
    }
    return Finish(deadline, false);
}

bool PostgresConnection::Finish(Deadline deadline, bool reset) {
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (;;) {
        if (state == PGRES_POLLING_OK) break;
        if (state == PGRES_POLLING_FAILED) {
            Fail(Trimmed(PQerrorMessage(_db)));
            Close();
            return false;
        }
        if (!Wait(state == PGRES_POLLING_WRITING, deadline)) {
            Fail("no answer in time while connecting");
            Close();
            return false;
        }
        state = reset ? PQresetPoll(_db) : PQconnectPoll(_db);
    }
    PQsetnonblocking(_db, 1);
    // The server's notices ("relation already exists, skipping") are not worth a log line.
    PQsetNoticeProcessor(_db, [](void*, const char*) {}, nullptr);
    return true;
}

bool PostgresConnection::Wait(bool write, Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd socket{PQsocket(_db), static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0};
        if (socket.fd < 0) return false;
        const int ready = ::poll(&socket, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

PostgresResult PostgresConnection::Exec(std::string_view sql, const std::vector<std::string>& params,
                                        Deadline deadline) {
    if (Broken()) {
        Fail("not connected");
        return {};
    }
    const std::string text(sql);
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    if (!PQsendQueryParams(_db, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
        Fail(Trimmed(PQerrorMessage(_db)));
        return {};
    }
    auto timedOut = [this] {
        // The statement's fate is the server's to settle (a transaction left open is rolled back
        // when it sees the connection closed); this side gives up on it.
        Fail("no answer in time");
        Close();
        return PostgresResult();
    };
    for (int flushed = PQflush(_db); flushed != 0; flushed = PQflush(_db)) {
        if (flushed < 0) {
            Fail(Trimmed(PQerrorMessage(_db)));
            return {};
        }
        if (!Wait(true, deadline)) return timedOut();
        if (!PQconsumeInput(_db)) {
            Fail(Trimmed(PQerrorMessage(_db)));
            return {};
        }
    }
    PostgresResult last;
    bool failed = false;
    for (;;) {
        while (PQisBusy(_db)) {
            if (!Wait(false, deadline)) return timedOut();
            if (!PQconsumeInput(_db)) {
                Fail(Trimmed(PQerrorMessage(_db)));
                return {};
            }
        }
        pg_result* next = PQgetResult(_db);
        if (!next) break;
        // The first failure is the one to report; the rest are read to leave the connection idle.
        if (failed) {
            PQclear(next);
            continue;
        }
        last = PostgresResult(next);
        if (!last.Done()) {
            failed = true;
            Fail(Trimmed(PQresultErrorMessage(next)));
        }
    }
    return last;
}

}  // namespace keelwright
