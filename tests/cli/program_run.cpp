/*
 * Starts a program with posix_spawn, polls for its end and gathers what it wrote into an Outcome.
 * Output sent to files is read back after the program has ended, while ReadTerminal drains a
 * terminal's stderr during the wait. The file names in scratch are fixed, so runs at the same time
 * need separate scratch folders.
 */
#include "program_run.h"

#include "support/test_dir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace clitest {
namespace {

// Reads what the terminal has for the program's stderr, waiting up to
// waitMs; false when nothing came (or the terminal is closed: the program
// ended and nothing is left).
bool ReadTerminal(int master, std::string& err, int waitMs)
{
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0)
        return false;
    err.append(buffer, std::size_t(count));
    return true;
}

}  // namespace

Outcome RunProgram(const std::vector<std::string>& argv, const fs::path& scratch, ErrorsTo errorsTo,
                   unsigned short columns, const fs::path& stdinPath)
{
    // posix_spawn takes pointers to non-const char, hence the copy; args must not change
    // afterwards, or the pointers would dangle.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    int master = -1, slave = -1;
    if (errorsTo == ErrorsTo::Terminal) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return Outcome{-1, "", "openpty failed"};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (slave >= 0) {
        // The child performs these in order: the slave has to become descriptor 2 before its
        // original descriptor is closed.
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        posix_spawn_file_actions_addclose(&actions, slave);
        posix_spawn_file_actions_addclose(&actions, master);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    Outcome run;
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held the slave open, the master would never report that the program's side
    // had closed.
    if (slave >= 0)
        close(slave);
    bool hung = false;
    if (spawned) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                hung = true;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            // Reading during the wait keeps a program that writes much from blocking on a full
            // terminal buffer; the 10 ms timeout also paces the loop.
            if (master >= 0)
                ReadTerminal(master, run.err, 10);
            else
                usleep(10000);
        }
        // Picks up what was written between the last read and the program's end.
        while (master >= 0 && ReadTerminal(master, run.err, 0)) {
        }
        // As in a shell, death by a signal gives 128 plus its number: SIGTERM, 15, gives 143.
        run.exitCode = hung ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (master >= 0)
        close(master);
    run.out = testsupport::TestDir::ReadFile(out);
    if (master < 0)
        run.err = testsupport::TestDir::ReadFile(err);
    run.err += hung ? "\n(killed: still running after 60 seconds)" : "";
    fs::remove(out);
    // With a terminal this file was not created by the run; remove then just returns false.
    fs::remove(err);
    return run;
}

}  // namespace clitest
