/*
 * Asks a rights server over HTTP whether a list of licences may be used. Authenticate builds a
 * form from the caller and the identifiers, posts it with libcurl and turns the transfer result
 * and status code into an outcome, with a url field of the answer if there is one. Perform drives
 * the transfer in short waits, so that the caller's StillWanted function can stop it at any stage.
 * The libcurl handles and lists are owned by smart pointers, which free them on each early return.
 */
#include "components/dexrights/rights_authentication.h"

#include "components/rights_store/rights_store.h"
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
constexpr const char* kLoopback = "127.0.0.1,localhost,::1";

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// curl_global_init is not safe while other threads use libcurl; the library
// is never unloaded, so neither is libcurl cleaned up.
bool InitializeOnce()
{
    // The initialisation of a local static runs once even when several threads arrive together. A
    // failure is kept as well: later calls do not try again.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialized;
}

// Keeps a '&' or '=' inside a value from splitting the form: "a&b" becomes "a%26b". The buffer
// belongs to libcurl and goes back through curl_free.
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
    // Must come before the decoding, or an escaped plus would turn into a blank: "a+b%2Bc" gives
    // "a b+c".
    for (char& c : text) {
        if (c == '+')
            c = ' ';
    }
    int length = 0;
    char* decoded = curl_easy_unescape(curl, text.data(), int(text.size()), &length);
    if (!decoded)
        return std::nullopt;
    // Built with the length, because "%00" decodes to a zero byte that would otherwise cut the
    // text short.
    std::string result(decoded, std::size_t(length));
    curl_free(decoded);
    return result;
}

// Takes the first field that begins with "url=". The body "a=1&url=x%2Fy" with a line end loses
// the line end, skips "a=1" and gives "x/y". A '&' within the value has to be escaped, as it ends
// the field.
std::optional<std::string> UrlField(CURL* curl, std::string_view body)
{
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.remove_suffix(1);
    for (std::string_view rest = body; !rest.empty();) {
        const std::size_t end = rest.find('&');
        const std::string_view field = rest.substr(0, end);
        if (field.starts_with("url="))
            return Unescape(curl, std::string(field.substr(4)));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return std::nullopt;
}

// libcurl may call this many times for one answer, so the limit applies to the sum: 65536 bytes in
// all still pass, one more does not.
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
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string(value) + "," + kLoopback;
    }
    return kLoopback;
}

// libcurl's transfer callback: a non-zero answer ends the transfer.
int AskStillWanted(void* stillWanted, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return (*static_cast<const StillWanted*>(stillWanted))() ? 0 : 1;
}

// Runs the transfer of curl, waking at least every kStillWantedInterval so
// that the transfer callback is asked also while the server is silent (a
// plain curl_easy_perform asks only about once a second then).
CURLcode Perform(CURL* curl)
{
    Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    const int interval = int(kStillWantedInterval.count());
    int running = 1;
    CURLMcode code = curl_multi_perform(multi.get(), &running);
    while (code == CURLM_OK && running) {
        // Returns early when there is traffic; the interval only bounds the wait while nothing
        // happens.
        code = curl_multi_poll(multi.get(), nullptr, 0, interval, nullptr);
        if (code == CURLM_OK)
            code = curl_multi_perform(multi.get(), &running);
    }
    // Starts as a failure, so a transfer that never reports its end is not taken for a success.
    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    // The multi calls report only their own errors; the result of the transfer itself comes as a
    // message. It has to be read before the handle is removed, which makes the message invalid.
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            result = message->data.result;
    curl_multi_remove_handle(multi.get(), curl);
    return code == CURLM_OK ? result : CURLE_FAILED_INIT;
}

std::string FormBody(CURL* curl, const std::string& caller, const std::vector<std::string>& licenceIds)
{
    // Caller "a b" with the identifiers 1 and 2 gives "client=a%20b&licence=1&licence=2".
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

Answer Authenticate(const std::string& server, const std::string& caller, const std::vector<std::string>& licenceIds,
                    const StillWanted& stillWanted)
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
    // An append that succeeds returns the same list head, and one that fails leaves the list
    // intact, so a single owner is right in both cases.
    curl_slist* const both = contentType ? curl_slist_append(contentType, "Expect:") : nullptr;
    List headers(both ? both : contentType);
    std::string received;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, server.c_str());
    // The address comes from a setting; other schemes libcurl knows, such as file, are refused.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // other threads run.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kExchangeTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps the pointer and makes no copy, so body must live until Perform returns; the
    // same holds for the header list.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AskStillWanted);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stillWanted);
    // Without this libcurl would not call the transfer callback, and a stop would go unnoticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    switch (Perform(c)) {
    case CURLE_OK:
        break;
    // Only AskStillWanted ends a transfer with this code, which tells a stop by the caller from a
    // failed connection or a timeout.
    case CURLE_ABORTED_BY_CALLBACK:
        answer.outcome = Outcome::Stopped;
        return answer;
    default:
        return answer;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200)
        answer.outcome = Outcome::Authenticated;
    else if (status == 401 || status == 403)
        answer.outcome = Outcome::Refused;
    else
        return answer;
    // Reached for 200, 401 and 403 alone, so a refusal can carry an address too.
    answer.url = UrlField(c, received);
    return answer;
}

}  // namespace rights_authentication
