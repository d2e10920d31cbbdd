/*
 * Runs HTTP requests on curl's multi interface without blocking the caller. Send turns a request
 * into a configured curl handle and puts its operation on a shared active list, and Poll moves the
 * transfers along and moves the ended ones off that list. While Poll runs, curl hands reply bytes
 * to WriteBody, which collects them in the operation. However a request ends, its curl handles are
 * released through Finish. Nothing here locks the shared state, so the calls belong on one thread.
 */
#include "engine/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace keelwright {

namespace {

// The list owns its operations, so the raw pointers curl holds stay valid even if the caller drops
// its own reference.
struct MultiState {
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<HttpOperation>> active;
    MultiState() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
    }
};

MultiState& State() {
    static MultiState s;
    return s;
}

}  // namespace

// Returning fewer bytes than were offered makes curl abort. A body may reach the bound exactly:
// with 1048576 allowed and 1048000 held, a chunk of 576 is kept and one of 577 is refused whole.
size_t Http::WriteBody(char* data, size_t size, size_t n, void* user) {
    auto& op = *static_cast<HttpOperation*>(user);
    const size_t bytes = size * n;
    if (op._response.body.size() + bytes > op._request.maxBodyBytes) {
        op._tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    op._response.body.append(data, bytes);
    return bytes;
}

// Can be called repeatedly, since each pointer is nulled once released. The handle leaves the
// multi before its cleanup, and the header list goes last because curl uses it without copying.
void Http::Finish(HttpOperation& op) {
    if (op._easy) {
        curl_multi_remove_handle(State().multi, static_cast<CURL*>(op._easy));
        curl_easy_cleanup(static_cast<CURL*>(op._easy));
        op._easy = nullptr;
    }
    if (op._headerList) {
        curl_slist_free_all(static_cast<curl_slist*>(op._headerList));
        op._headerList = nullptr;
    }
}

HttpOperation::~HttpOperation() { Http::Finish(*this); }

void HttpOperation::Cancel() {
    if (_done) return;
    Http::Finish(*this);
    _done = true;
    _response.error = "Cancelled";
    auto& a = State().active;
    // Must stay the last step: the list may hold the last reference, and then this erase destroys
    // the operation.
    a.erase(std::remove_if(a.begin(), a.end(), [this](const auto& p) { return p.get() == this; }), a.end());
}

std::shared_ptr<HttpOperation> Http::Send(HttpRequest request) {
    auto op = std::make_shared<HttpOperation>();
    op->_request = std::move(request);
    const HttpRequest& r = op->_request;
    CURL* easy = curl_easy_init();
    if (!easy || !State().multi) {
        op->_done = true;
        op->_response.error = "HTTP unavailable";
        if (easy) curl_easy_cleanup(easy);
        return op;
    }
    op->_easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The floor gives at least 50 ms; a plain 0 would mean no timeout to curl.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(0.05f, r.timeoutSeconds) * 1000.0f));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, op.get());
    // A declared length over the bound fails before any of it is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Lets Poll get from a finished curl handle back to its operation.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, op.get());
    std::string method = r.method;
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        // Setting the post fields already makes curl send a POST; other methods keep that body
        // handling and replace only the verb.
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        // The body lives in the operation, which outlives the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    curl_slist* headers = nullptr;
    if (!r.contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + r.contentType).c_str());
    for (const auto& [k, v] : r.headers) {
        // A header with a line break would smuggle another one in.
        if (k.find_first_of("\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) continue;
        headers = curl_slist_append(headers, (k + ": " + v).c_str());
    }
    op->_headerList = headers;
    if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (curl_multi_add_handle(State().multi, easy) != CURLM_OK) {
        Finish(*op);
        op->_done = true;
        op->_response.error = "HTTP could not start";
        return op;
    }
    State().active.push_back(op);
    return op;
}

void Http::Poll() {
    auto& s = State();
    if (s.active.empty()) return;
    int running = 0;
    // Does the work that is possible now and returns without waiting; WriteBody is called from in
    // here.
    curl_multi_perform(s.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        HttpOperation* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        auto it = std::find_if(s.active.begin(), s.active.end(), [raw](const auto& p) { return p.get() == raw; });
        if (it == s.active.end()) continue;
        // Takes a reference before the erase, which could otherwise destroy the operation. The
        // result and status are also read before Finish, because removing the handle invalidates
        // the message.
        std::shared_ptr<HttpOperation> op = *it;
        s.active.erase(it);
        const CURLcode code = msg->data.result;
        long status = 0;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        op->_response.status = status;
        // Tested first because an abort by WriteBody reaches this point as an ordinary write
        // error. A 404 is no transfer error: its error text stays empty and only the status tells.
        if (op->_tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            op->_response.error = std::string(HttpResponse::TooLarge);
            op->_response.body.clear();
        } else if (code != CURLE_OK) {
            op->_response.error = curl_easy_strerror(code);
            op->_response.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        }
        Finish(*op);
        op->_done = true;
    }
}

int Http::InFlight() { return static_cast<int>(State().active.size()); }

void Http::Shutdown() {
    auto& s = State();
    // Works on a copy, since each Cancel erases from the active list.
    auto ops = s.active;
    for (auto& op : ops) op->Cancel();
}

}  // namespace keelwright
