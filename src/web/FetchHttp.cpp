// The engine's HTTP in the browser: each request is one fetch of the page. Completions arrive from
// the browser's event loop between frames; Poll() hands them to their operations, so Done() turns
// true in a frame, as with the desktop's transfers.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "engine/Http.h"

namespace keelwright {

namespace {

// What the browser reported for one fetch, kept apart from the operation so a cancelled or
// destroyed operation never receives a late callback.
struct Transfer {
    emscripten_fetch_t* fetch = nullptr;
    std::shared_ptr<HttpOperation> op;
    double deadline = 0;
    bool finished = false;
    bool closing = false;  // the fetch is being (or has been) closed
    long status = 0;
    std::string body;
    std::vector<std::string> headerText;  // the strings requestHeaders points into
    std::vector<const char*> headers;
};

std::vector<std::unique_ptr<Transfer>>& Active() {
    static std::vector<std::unique_ptr<Transfer>> active;
    return active;
}

Transfer* Find(HttpOperation* op) {
    for (auto& t : Active())
        if (t->op.get() == op) return t.get();
    return nullptr;
}

// Called by the browser when a fetch ends, and at once by emscripten_fetch_close for a fetch
// still in flight (with the transfer already closing, which then completes nothing).
void Completed(emscripten_fetch_t* fetch) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    if (!t || t->closing) return;
    t->finished = true;
    t->status = fetch->status;
    if (fetch->data && fetch->numBytes > 0) t->body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    t->closing = true;
    t->fetch = nullptr;
    emscripten_fetch_close(fetch);
}

void Drop(Transfer* t) {
    if (t->fetch && !t->closing) {
        t->closing = true;
        emscripten_fetch_close(std::exchange(t->fetch, nullptr));  // aborts a fetch still in flight
    }
    auto& a = Active();
    a.erase(std::remove_if(a.begin(), a.end(), [t](const auto& p) { return p.get() == t; }), a.end());
}

}  // namespace

void Http::Finish(HttpOperation& op) {
    if (Transfer* t = Find(&op)) {
        t->op.reset();
        Drop(t);
    }
}

HttpOperation::~HttpOperation() {
    for (auto& t : Active())
        if (t->op.get() == this) t->op.reset();
}

void HttpOperation::Cancel() {
    if (_done) return;
    _done = true;
    _response.error = "Cancelled";
    Http::Finish(*this);
}

std::shared_ptr<HttpOperation> Http::Send(HttpRequest request) {
    auto op = std::make_shared<HttpOperation>();
    op->_request = std::move(request);
    const HttpRequest& r = op->_request;
    std::string method = r.method;
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
    const bool http = r.url.rfind("http://", 0) == 0 || r.url.rfind("https://", 0) == 0;
    if (!http || method.size() >= sizeof(emscripten_fetch_attr_t::requestMethod)) {
        op->_done = true;
        op->_response.error = http ? "HTTP could not start" : "Unsupported protocol";
        return op;
    }
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    t.op = op;
    t.deadline = Clock::RealtimeSinceStartup() + std::max(0.05f, r.timeoutSeconds);
    if (!r.contentType.empty()) {
        t.headerText.push_back("Content-Type");
        t.headerText.push_back(r.contentType);
    }
    for (const auto& [k, v] : r.headers) {
        // A header with a line break would smuggle another one in.
        if (k.find_first_of("\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) continue;
        t.headerText.push_back(k);
        t.headerText.push_back(v);
    }
    for (const std::string& s : t.headerText) t.headers.push_back(s.c_str());
    t.headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = t.headers.data();
    if (method != "GET" && method != "HEAD") {
        // The body lives in the operation, which outlives the transfer.
        attr.requestData = r.body.data();
        attr.requestDataSize = r.body.size();
    }
    // Both outcomes are completions: an HTTP error status is a response, as with curl; status 0
    // means no response arrived.
    attr.onsuccess = &Completed;
    attr.onerror = &Completed;
    attr.userData = &t;
    Active().push_back(std::move(transfer));
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, r.url.c_str());
    if (!t.closing) t.fetch = fetch;  // unless it ended already, inside the call
    if (!fetch) {
        Drop(&t);
        op->_done = true;
        op->_response.error = "HTTP could not start";
    }
    return op;
}

void Http::Poll() {
    auto& a = Active();
    if (a.empty()) return;
    const double now = Clock::RealtimeSinceStartup();
    std::vector<Transfer*> ended;
    for (auto& t : a)
        if (t->finished || now >= t->deadline) ended.push_back(t.get());
    for (Transfer* t : ended) {
        std::shared_ptr<HttpOperation> op = t->op;
        if (op) {
            HttpResponse& response = op->_response;
            if (!t->finished) {
                response.error = "Timeout was reached";
                response.timedOut = true;
            } else if (t->status == 0) {
                response.error = "Couldn't connect to server";
            } else {
                response.status = t->status;
                response.body = std::move(t->body);
            }
            op->_done = true;
        }
        t->op.reset();
        Drop(t);
    }
}

int Http::InFlight() { return static_cast<int>(Active().size()); }

void Http::Shutdown() {
    std::vector<std::shared_ptr<HttpOperation>> ops;
    for (auto& t : Active())
        if (t->op) ops.push_back(t->op);
    for (auto& op : ops) op->Cancel();
}

}  // namespace keelwright
