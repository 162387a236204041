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
//
// The caller is asked while the exchange runs whether it still wants the
// answer; when it no longer does, the request ends at once as stopped.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rights_authentication {

// Seconds to connect, and for the whole exchange: below the 10 seconds a
// wizard page waits for its worker when it is closed.
inline constexpr long kConnectTimeoutSeconds = 4;
inline constexpr long kExchangeTimeoutSeconds = 8;
// The longest time between two questions to the caller while nothing
// arrives from the server.
inline constexpr std::chrono::milliseconds kStillWantedInterval{50};

enum class Outcome { Authenticated, Refused, NotReached, Stopped };

struct Answer {
    Outcome outcome = Outcome::NotReached;
    std::optional<std::string> url;  // the "url" field, when the answer had one
};

// The server named in the registry (AuthServer of the rights key); "" when
// none is, and the licences are then authenticated on this machine.
std::string ServerAddress();

// False: the caller no longer wants the answer.
using StillWanted = std::function<bool()>;

Answer Authenticate(const std::string& server, const std::string& caller, const std::vector<std::string>& licenceIds,
                    const StillWanted& stillWanted);

}  // namespace rights_authentication
