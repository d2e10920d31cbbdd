/*
 * Turns an ID token into an HTTP request and the reply into a TokenCheck, using coroutines on the
 * io_context it is given. The URL is split up once, when the verifier is made; from then on Verify
 * starts a Check, which awaits Post for the connection and Exchange for the request on it, then
 * has Interpret judge the reply. Exceptions from the network steps travel up to Check and become
 * the Unavailable status there. Checks running side by side share the endpoint, the timeout and
 * the TLS context, which are set in the constructor.
 */
#include "HttpTokenVerifier.h"

#include <utility>  // before asio (g++ 12)

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <cstdio>
#include <optional>

#include "core/Json.h"
#include "core/Log.h"
#include "network/StrictJson.h"

namespace keelwright {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

struct Endpoint {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target;  // path and query
};

// Splits the URL into what the resolver, the TLS handshake and the request line need. The scheme
// must be in lower case, and an empty host or a port that is empty or not all digits gives
// nullopt.
std::optional<Endpoint> ParseUrl(const std::string& url) {
    Endpoint e;
    std::string rest;
    if (url.rfind("http://", 0) == 0) rest = url.substr(7);
    else if (url.rfind("https://", 0) == 0) {
        e.tls = true;
        rest = url.substr(8);
    } else
        return std::nullopt;
    // A query may follow the host with no path between them, so either character ends the
    // authority.
    const auto slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    std::string pathAndQuery = slash == std::string::npos ? "" : rest.substr(slash);
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        e.host = authority.substr(0, colon);
        e.port = authority.substr(colon + 1);
    } else {
        e.host = authority;
        e.port = e.tls ? "443" : "80";
    }
    if (e.host.empty() || e.port.empty() || e.port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto q = pathAndQuery.find('?');
    std::string path = pathAndQuery.substr(0, q);
    const std::string query = q == std::string::npos ? "" : pathAndQuery.substr(q);
    // A path that already names the endpoint is kept as it is; otherwise the endpoint goes between
    // path and query. For example "/auth/" with "?k=1" becomes "/auth/v1/accounts:lookup?k=1":
    // trailing slashes are dropped first so that none is doubled.
    if (path.find("accounts:lookup") == std::string::npos) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        path += "/v1/accounts:lookup";
    }
    e.target = path + query;
    return e;
}

class HttpTokenVerifier final : public ITokenVerifier {
public:
    // The timeout is kept in whole milliseconds: 2.5 seconds becomes 2500.
    HttpTokenVerifier(net::io_context& io, Endpoint endpoint, double timeoutSeconds)
        : _io(io), _endpoint(std::move(endpoint)), _timeout(std::chrono::milliseconds(static_cast<int64_t>(timeoutSeconds * 1000))),
          _tls(ssl::context::tls_client) {
        // Server certificates are checked against the certificate authorities in OpenSSL's default
        // locations; with verify_peer a chain that fails the check ends the handshake.
        _tls.set_default_verify_paths();
        _tls.set_verify_mode(ssl::verify_peer);
    }

    void Verify(const std::string& idToken, std::function<void(TokenCheck)> done) override {
        // Its own strand: the check's stream and timer are never touched by two threads at once.
        net::co_spawn(net::make_strand(_io), Check(idToken, std::move(done)), net::detached);
    }

private:
    // Both parameters are taken by value: the coroutine outlives the call to Verify, so a
    // reference to the caller's string could dangle at the first suspension. The verifier itself
    // must outlive its running checks, which read its members.
    net::awaitable<void> Check(std::string idToken, std::function<void(TokenCheck)> done) {
        TokenCheck check;
        try {
            std::pair<unsigned, std::string> reply = co_await Post(RequestBody(idToken));
            check = Interpret(reply.first, reply.second);
        } catch (const std::exception& e) {
            // The token is never part of the message.
            Log::Warning(std::string("[Auth] sign-in service unreachable: ") + e.what());
            check.status = TokenCheck::Status::Unavailable;
        }
        // Called outside the try block, so an exception thrown by the callback is not taken for a
        // failed request and the callback is not run a second time.
        done(std::move(check));
    }

    static std::string RequestBody(const std::string& idToken) {
        Json body = Json::object();
        body["idToken"] = idToken;
        return body.dump();
    }

    // Sets Valid only together with a non-empty accountId. The paths that log a warning return the
    // check with its initial status.
    static TokenCheck Interpret(unsigned status, const std::string& body) {
        TokenCheck check;
        if (status >= 400 && status < 500) {
            check.status = TokenCheck::Status::Invalid;
            return check;
        }
        if (status != 200) {
            Log::Warning("[Auth] sign-in service answered " + std::to_string(status));
            return check;
        }
        const auto j = StrictJson::Parse(body);
        if (j && j->is_object() && j->contains("users")) {
            const Json& users = (*j)["users"];
            // An empty list is answered here, before users[0] is read below.
            if (users.is_array() && users.empty()) {
                check.status = TokenCheck::Status::Invalid;
                return check;
            }
            if (users.is_array() && users[0].is_object() && users[0].contains("localId") &&
                users[0]["localId"].is_string() && !users[0]["localId"].get<std::string>().empty()) {
                check.status = TokenCheck::Status::Valid;
                check.accountId = users[0]["localId"].get<std::string>();
                return check;
            }
        } else if (j && j->is_object()) {
            check.status = TokenCheck::Status::Invalid;  // no users: the token named nobody
            return check;
        }
        // Reached when the body is not a JSON object, or when "users" is not an array or its first
        // entry has no usable localId.
        Log::Warning("[Auth] unreadable answer from the sign-in service");
        return check;
    }

    // Works on the plain and the TLS stream alike. The stream is borrowed from Post, whose frame
    // stays alive while it awaits this coroutine.
    template <class Stream>
    net::awaitable<std::pair<unsigned, std::string>> Exchange(Stream& stream, std::string body) {
        http::request<http::string_body> req{http::verb::post, _endpoint.target, 11};
        req.set(http::field::host, _endpoint.host);
        req.set(http::field::content_type, "application/json");
        req.set(http::field::user_agent, "keelwright-server");
        req.body() = std::move(body);
        // Works out Content-Length from the body, so it has to come after the body is set.
        req.prepare_payload();
        co_await http::async_write(stream, req, net::use_awaitable);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // Limits the reply body to 1,048,576 bytes. A longer one makes the read throw, which Check
        // reports as Unavailable.
        parser.body_limit(1 << 20);
        co_await http::async_read(stream, buffer, parser, net::use_awaitable);
        co_return std::pair<unsigned, std::string>{parser.get().result_int(), parser.get().body()};
    }

    net::awaitable<std::pair<unsigned, std::string>> Post(std::string body) {
        auto executor = co_await net::this_coro::executor;
        tcp::resolver resolver(executor);
        const auto results = co_await resolver.async_resolve(_endpoint.host, _endpoint.port, net::use_awaitable);
        if (!_endpoint.tls) {
            beast::tcp_stream stream(executor);
            // One deadline for connecting, writing and reading together: it is not renewed between
            // the steps, and an operation still pending when it passes fails with a timeout error.
            stream.expires_after(_timeout);
            co_await stream.async_connect(results, net::use_awaitable);
            auto reply = co_await Exchange(stream, std::move(body));
            // Takes the error code and ignores it, because a failed shutdown must not throw away a
            // reply already received.
            beast::error_code ec;
            stream.socket().shutdown(tcp::socket::shutdown_both, ec);
            co_return reply;
        }
        beast::ssl_stream<beast::tcp_stream> stream(executor, _tls);
        // The name goes out in the first handshake message, so that a host serving several names
        // can pick the right certificate; it must be set before async_handshake.
        if (!SSL_set_tlsext_host_name(stream.native_handle(), _endpoint.host.c_str()))
            throw std::runtime_error("cannot set the server name");
        // A valid chain alone would accept a certificate issued for another host; this also ties
        // it to the endpoint's name.
        stream.set_verify_callback(ssl::host_name_verification(_endpoint.host));
        // The timer belongs to the TCP layer beneath the TLS stream, and here the deadline covers
        // the handshake too.
        beast::get_lowest_layer(stream).expires_after(_timeout);
        co_await beast::get_lowest_layer(stream).async_connect(results, net::use_awaitable);
        co_await stream.async_handshake(ssl::stream_base::client, net::use_awaitable);
        co_return co_await Exchange(stream, std::move(body));
    }

    net::io_context& _io;
    Endpoint _endpoint;
    std::chrono::milliseconds _timeout;
    ssl::context _tls;
};

}  // namespace

std::unique_ptr<ITokenVerifier> MakeHttpTokenVerifier(net::io_context& io, const std::string& url,
                                                      double timeoutSeconds) {
    auto endpoint = ParseUrl(url);
    if (!endpoint) {
        Log::Error("[Auth] the sign-in service address is not an http:// or https:// URL");
        return nullptr;
    }
    return std::make_unique<HttpTokenVerifier>(io, std::move(*endpoint), timeoutSeconds);
}

}  // namespace keelwright
