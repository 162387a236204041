/*
 * Sends the caller's name and the licence ids to a rights server as one blocking form POST through
 * libcurl and turns the reply into an Answer. Authenticate does not look the address up itself: it
 * takes it as an argument, and ServerAddress reads the configured one. The body comes from
 * FormBody, the reply gathers through Collect, and UrlField reads the address out of it. Each
 * return before the status is judged hands back the default Answer, NotReached without url. Calls
 * share nothing but the one-time start of libcurl.
 */
#include "components/rights_authentication.h"

#include "components/rights_store.h"
#include "platform/registry.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace rights_authentication {

namespace {

constexpr std::size_t kAddressBytes = 2048;
// An answer larger than this is no answer of the rights server.
constexpr std::size_t kMaxAnswerBytes = 65536;
// Matched against the host as the URL spells it, not against what it resolves to, hence three
// spellings.
constexpr const char* kLoopback = "127.0.0.1,localhost,::1";

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// curl_global_init is not safe while other threads use libcurl; the library
// is never unloaded, so neither is libcurl cleaned up.
bool InitializeOnce()
{
    // A function-local static runs its initializer once, and other threads wait for it. A failure
    // is remembered too: later calls do not try again.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialized;
}

// "a b&c" becomes "a%20b%26c". For an empty text the length 0 makes libcurl measure the string
// itself, which gives empty again.
std::string Escape(CURL* curl, const std::string& text)
{
    char* escaped = curl_easy_escape(curl, text.data(), int(text.size()));
    if (!escaped)
        return {};
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

// A form value: '+' is a blank, "%XX" a byte.
std::optional<std::string> Unescape(CURL* curl, std::string text)
{
    // Before the decoding, so that an encoded plus survives: "a+b%2Bc" becomes "a b+c".
    for (char& c : text) {
        if (c == '+')
            c = ' ';
    }
    int length = 0;
    char* decoded = curl_easy_unescape(curl, text.data(), int(text.size()), &length);
    if (!decoded)
        return std::nullopt;
    // Built with the reported length, because "%00" decodes to a zero byte that would otherwise
    // end the string early.
    std::string result(decoded, std::size_t(length));
    curl_free(decoded);
    return result;
}

// The first field that starts with "url=" wins. "a=1&url=x%26y" with a line end behind it gives
// "x&y": the line end is cut, "a=1" is passed over, and only the value is decoded.
std::optional<std::string> UrlField(CURL* curl, std::string_view body)
{
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.remove_suffix(1);
    for (std::string_view rest = body; !rest.empty();) {
        const std::size_t end = rest.find('&');
        const std::string_view field = rest.substr(0, end);
        if (field.starts_with("url="))
            return Unescape(curl, std::string(field.substr(4)));
        // The last field has no '&' behind it; npos + 1 would wrap to 0 and the loop would never
        // end.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return std::nullopt;
}

// libcurl calls this for each piece that arrives. With 65000 bytes held, a piece of 1000 is
// refused, and curl_easy_perform then fails, so that the outcome is NotReached.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& body = *static_cast<std::string*>(target);
    const std::size_t bytes = size * count;
    if (body.size() + bytes > kMaxAnswerBytes)
        return 0;  // ends the transfer with an error
    body.append(data, bytes);
    return bytes;
}

// The user's proxy settings stand, but loopback is never reached through a
// proxy.
std::string NoProxyList()
{
    // Setting CURLOPT_NOPROXY overrides the environment, so the user's list is read here and put
    // in front. The lower-case name goes first, and an empty variable counts as unset.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string(value) + "," + kLoopback;
    }
    return kLoopback;
}

// Caller "A B" with ids "7" and "9" gives "client=A%20B&licence=7&licence=9". The escaping keeps
// an '&' within an id from starting a new field.
std::string FormBody(CURL* curl, const std::string& caller, const std::vector<std::string>& licenceIds)
{
    std::string body = "client=" + Escape(curl, caller);
    for (const std::string& id : licenceIds)
        body += "&licence=" + Escape(curl, id);
    return body;
}

}  // namespace

std::string ServerAddress()
{
    std::string address;
    if (!platform::RegQueryString(rights_store::kSettingsKey, "AuthServer", address, kAddressBytes))
        return "";
    return address;
}

Answer Authenticate(const std::string& server, const std::string& caller, const std::vector<std::string>& licenceIds)
{
    Answer answer;
    if (!InitializeOnce())
        return answer;
    Easy curl(curl_easy_init());
    if (!curl)
        return answer;
    const std::string body = FormBody(curl.get(), caller, licenceIds);
    const std::string noProxy = NoProxyList();
    // No "Expect: 100-continue": the body is small and goes at once.
    curl_slist* const contentType = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // A failed append returns null and leaves the first list as it was, so the owner below takes
    // whichever list exists. On success both pointers name the same head, which is freed once.
    curl_slist* const both = contentType ? curl_slist_append(contentType, "Expect:") : nullptr;
    List headers(both ? both : contentType);
    std::string received;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, server.c_str());
    // An address with another scheme makes the transfer fail and counts as not reached.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time limits, which does not suit a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kExchangeTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps the pointer and makes no copy: body must stay alive and unchanged until the
    // transfer ends. The same holds for the header list.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    // Only transport errors end here. A 401 or 403 is still CURLE_OK, since CURLOPT_FAILONERROR is
    // not set.
    if (curl_easy_perform(c) != CURLE_OK)
        return answer;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200)
        answer.outcome = Outcome::Authenticated;
    else if (status == 401 || status == 403)
        answer.outcome = Outcome::Refused;
    else
        return answer;
    answer.url = UrlField(c, received);
    return answer;
}

}  // namespace rights_authentication
