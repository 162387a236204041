/*
 * Starts child processes in two ways and makes sure they are reaped. RunProgram waits for a
 * program to finish and collects its output within a time limit. StartDaemon returns at once with
 * a process id, which the caller hands to ChildEnded to ask whether it still runs, or to EndChild
 * to stop it. Once either has reported the end, the id is reaped and no longer belongs to the
 * child.
 */
#include "support/child_process.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The result points into the strings, which must outlive it and stay unchanged; the null pointer
// ends the list as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The wait status of the ended child.
int Reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value)
{
    std::vector<std::string> environment;
    // The "=" keeps longer names apart: replacing PATH leaves PATHEXT alone.
    const std::string prefix = name + "=";
    for (char** variable = environ; *variable; ++variable) {
        if (!std::string(*variable).starts_with(prefix))
            environment.emplace_back(*variable);
    }
    environment.push_back(prefix + value);
    return environment;
}

bool RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment, std::string& output,
                const std::filesystem::path& stdinFile, std::chrono::seconds timeout)
{
    output.clear();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        output = std::strerror(errno);
        return false;
    }
    std::vector<std::string> argStrings = args;
    std::vector<std::string> environmentStrings = environment;
    const std::vector<char*> argv = Pointers(argStrings);
    const std::vector<char*> envp = Pointers(environmentStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without a file the program reads end of file at once rather than waiting on the caller's
    // standard input.
    posix_spawn_file_actions_addopen(&actions, 0, stdinFile.empty() ? "/dev/null" : stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    pid_t pid = 0;
    const int spawnError = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // After the parent closes its write end, read reports end of file as soon as the child and its
    // descendants have closed theirs.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawnError != 0) {
        ::close(pipeEnds[0]);
        output = args[0] + ": " + std::strerror(spawnError);
        return false;
    }
    const auto deadline = Clock::now() + timeout;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        // The time left shrinks with every round, so steady output cannot extend the limit: with
        // 10 s allowed, output at 4 s leaves 6000 ms for the next poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, int(left)) == 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, std::size_t(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    const int status = Reap(pid);
    if (timedOut)
        output += "(" + args[0] + " killed after " + std::to_string(timeout.count()) + " s)";
    // An exit code other than 0 or death by a signal also counts as failure; the output collected
    // so far is kept.
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns -1 if the log, /dev/null or the fork fails. A later failure in the child shows only as
// exit code 127. args[0] must be a path, since execve does not search PATH, and a relative one is
// resolved after the change to folder.
pid_t StartDaemon(std::vector<std::string> args, std::vector<std::string> environment, const std::filesystem::path& log,
                  const std::filesystem::path& folder)
{
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(environment);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = out >= 0 && in >= 0 ? ::fork() : -1;
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (out >= 0)
        ::close(out);
    if (in >= 0)
        ::close(in);
    return pid;
}

bool ChildEnded(pid_t pid)
{
    // Covers the -1 of a failed start, which waitpid would take to mean any child and kill every
    // process it may signal.
    if (pid <= 0)
        return true;
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    // waitpid gives 0 while the child runs; ECHILD means an earlier call already reaped it.
    return ended == pid || (ended < 0 && errno == ECHILD);
}

// True if the child had already ended or ends within grace after SIGTERM, false if it took
// SIGKILL.
bool EndChild(pid_t pid, std::chrono::milliseconds grace)
{
    if (ChildEnded(pid))
        return true;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (!ChildEnded(pid)) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            Reap(pid);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
