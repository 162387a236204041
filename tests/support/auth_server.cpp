/*
 * Runs a python3 script as a child process and exchanges data with it through a temporary folder
 * and two pipes. The constructor writes the planned answers to a file, spawns the script and
 * returns only after the child has printed its port, which Url then uses. Requests reads the log
 * from the same folder, and Stop kills the child and deletes the folder.
 */
#include "support/auth_server.h"

#include "support/test_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr int kStartTimeoutMs = 20000;

// The first line the server prints: its port.
int ReadPort(int fd)
{
    std::string line;
    while (line.find('\n') == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        char buffer[64];
        // The limit holds for each wait, not for the whole line, which may arrive in pieces.
        if (poll(&ready, 1, kStartTimeoutMs) <= 0)
            throw std::runtime_error("the test server did not start");
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            throw std::runtime_error("the test server ended before it listened");
        line.append(buffer, std::size_t(n));
    }
    return std::atoi(line.c_str());
}

}  // namespace

AuthServer::AuthServer(std::vector<AuthAnswer> answers)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/kvauth.XXXXXX";
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("cannot create the test server's folder");
    m_folder = folder;
    std::string plan;
    // One line per answer: status 200 with body "url=a" becomes "200\turl=a", so a body must not
    // contain a line break.
    for (const AuthAnswer& answer : answers)
        plan += std::to_string(answer.status) + "\t" + answer.body + "\n";
    TestDir::WriteFile(m_folder / "plan", plan);

    int input[2];
    int output[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes on 0
    // and 1 lack the flag and survive.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes for the test server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::string python = "python3";
    std::string script = AUTH_SERVER_SCRIPT;
    std::string log = (m_folder / "log").string();
    std::string planFile = (m_folder / "plan").string();
    char* const argv[] = {python.data(), script.data(), log.data(), planFile.data(), nullptr};
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a child that dies early gives ReadPort end
    // of file at once instead of a timeout.
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    if (error != 0) {
        close(output[0]);
        throw std::runtime_error("cannot start python3 for the test server");
    }
    m_pid = pid;
    // The destructor does not run for an object whose constructor throws, so Stop has to be called
    // here.
    try {
        m_port = ReadPort(output[0]);
    } catch (...) {
        close(output[0]);
        Stop();
        throw;
    }
    close(output[0]);
}

AuthServer::~AuthServer()
{
    Stop();
}

void AuthServer::Stop()
{
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
    // The child is killed and reaped before its folder goes, so it cannot write there during the
    // removal.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

std::string AuthServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/auth";
}

std::vector<std::string> AuthServer::Requests() const
{
    std::vector<std::string> requests;
    std::ifstream log(m_folder / "log");
    for (std::string line; std::getline(log, line);)
        requests.push_back(line);
    return requests;
}

std::string AuthServer::FormValue(std::string_view text)
{
    std::string encoded;
    for (const char c : text) {
        // A plain char may be negative, which isalnum does not accept and %02X would print with
        // extra digits. The two UTF-8 bytes of "é" become "%C3%A9".
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            encoded += escape;
        }
    }
    return encoded;
}

std::string AuthServer::UnusedUrl()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free loopback port");
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/auth";
}

}  // namespace testsupport
