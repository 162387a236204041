// A real HTTP server on loopback that plays the rights server: started by a
// test (tests/support/auth_server.py under python3), answering the requests
// in the order the test planned, recording each one, stopped when the object
// goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct AuthAnswer {
    static constexpr int kSilent = 0;

    int status = 200;  // kSilent: the request is held open, never answered
    std::string body;  // as sent: form data such as "url=..."
};

class AuthServer {
public:
    // The n-th request gets answers[n], every later one the last answer.
    explicit AuthServer(std::vector<AuthAnswer> answers);
    ~AuthServer();
    AuthServer(const AuthServer&) = delete;
    AuthServer& operator=(const AuthServer&) = delete;

    // "http://127.0.0.1:<port>/auth"
    std::string Url() const;
    // Every request so far: "POST /auth <content type>\t<body>".
    std::vector<std::string> Requests() const;

    // text as a form value: every byte but letters, digits and "-._~"
    // as %XX, blanks as "+".
    static std::string FormValue(std::string_view text);
    // The address of a loopback port that nobody listens on.
    static std::string UnusedUrl();

private:
    void Stop();

    std::filesystem::path m_folder;
    int m_pid = -1;
    int m_input = -1;  // the server's standard input
    int m_port = 0;
};

}  // namespace testsupport
