/*
 * Starts a program on a new pseudo-terminal and gathers what it writes in m_output. WaitFor and
 * ExitStatus both draw on ReadSome, which adds one chunk at a time, and each checks its own
 * deadline between chunks. Output is therefore read only while one of them runs.
 */
#include "support/terminal_run.h"

#include <chrono>
#include <csignal>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TerminalRun::TerminalRun(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    m_pid = forkpty(&m_terminal, nullptr, nullptr, nullptr);
    if (m_pid == 0) {
        execv(argv[0], argv.data());
        // Reached only if execv failed; _exit keeps the child from running the test process's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
}

TerminalRun::~TerminalRun()
{
    if (m_pid > 0 && !m_ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_terminal >= 0)
        close(m_terminal);
}

bool TerminalRun::WaitFor(const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_output.find(text, m_seen) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !ReadSome())
            return false;
    }
    // The next search starts behind this match, so waiting twice for the same prompt needs it to
    // be written twice.
    m_seen = m_output.find(text, m_seen) + text.size();
    return true;
}

void TerminalRun::Type(const std::string& line)
{
    const std::string typed = line + "\n";
    (void)!write(m_terminal, typed.data(), typed.size());
}

void TerminalRun::Signal(int signal) const
{
    if (m_pid > 0 && !m_ended)
        kill(m_pid, signal);
}

int TerminalRun::ExitStatus()
{
    // A program that waits for what never comes fails the test instead of
    // holding it up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ReadSome()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            m_output += "\n(killed: still running after 120 seconds)";
        }
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    // The pid has been reaped and may be reused, so Signal and the destructor must leave it alone
    // from here on.
    m_ended = true;
    // A program ended by SIGKILL (9) gives 137, as in a shell.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool TerminalRun::ReadSome()
{
    pollfd ready{m_terminal, POLLIN, 0};
    if (poll(&ready, 1, 1000) < 0)
        return false;
    // A quiet second counts as still running, which lets the callers look at their deadlines.
    if (!(ready.revents & (POLLIN | POLLHUP)))
        return true;
    char buffer[4096];
    const ssize_t got = read(m_terminal, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    m_output.append(buffer, std::size_t(got));
    return true;
}

}  // namespace testsupport
