// The exchange of the rights-restore component with the rights server.
//
// Request: POST to the server's address, Content-Type
// application/x-www-form-urlencoded, body
//   client=<caller>&licence=<id>&licence=<id>...
// with one licence field per licence, in the order of the store.
// Answer: 200 authenticates; 401 and 403 refuse; any other status, no answer
// within the time limits, or no connection counts as not reached. The body of
// a 200, 401 or 403 answer may be form data with a field "url": an address
// for the browser ("url=" hands back an empty one). Redirects are not
// followed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rights_authentication {

// Seconds to connect, and for the whole exchange: below the 10 seconds a
// wizard page waits for its worker when it is closed.
inline constexpr long kConnectTimeoutSeconds = 4;
inline constexpr long kExchangeTimeoutSeconds = 8;

enum class Outcome { Authenticated, Refused, NotReached };

struct Answer {
    Outcome outcome = Outcome::NotReached;
    std::optional<std::string> url;  // the "url" field, when the answer had one
};

// The server named in the registry (AuthServer of the rights key); "" when
// none is, and the licences are then authenticated on this machine.
std::string ServerAddress();

Answer Authenticate(const std::string& server, const std::string& caller, const std::vector<std::string>& licenceIds);

}  // namespace rights_authentication
