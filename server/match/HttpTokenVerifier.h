#pragma once

#include <memory>
#include <string>

#include "TokenVerifier.h"

namespace boost::asio {
class io_context;
}

namespace keelwright {

// Checks ID tokens with the sign-in service's "accounts:lookup" endpoint: POST {"idToken": …} to
// the service's base URL + "/v1/accounts:lookup"; a 200 reply with users[0].localId confirms the
// token and names the account, a 4xx reply refuses it, anything else (no answer within the time
// limit, a 5xx reply, an unreadable body) leaves it unchecked. Runs on the server's event thread.
// nullptr (with a logged reason) when the URL is not an http:// or https:// URL.
std::unique_ptr<ITokenVerifier> MakeHttpTokenVerifier(boost::asio::io_context& io, const std::string& url,
                                                      double timeoutSeconds);

}  // namespace keelwright
