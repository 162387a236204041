#include "platform/shell_open.h"

#include "platform/ascii_case.h"
#include "platform/drive_map.h"
#include "platform/eintr.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr const char* kDefaultOpener = "xdg-open";

bool IsDrivePath(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The program as exec finds it: drive paths become host paths; anything
// else is left to posix_spawnp (a path with '/', or a name in PATH).
bool ResolveProgram(const std::string& program, std::string& file)
{
    if (program.empty()) {
        file = kDefaultOpener;
        return true;
    }
    if (IsDrivePath(program))
        return ToHostPath(program, file);
    file = program;
    return true;
}

// The child gets default signal handling and an empty signal mask, whatever
// this process has set up for itself, and a session of its own so that it
// outlives the wizard's terminal.
bool PrepareAttributes(posix_spawnattr_t& attributes)
{
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    return true;
}

}  // namespace

bool IsWebAddress(std::string_view address)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (address.size() > scheme.size() && EqualsNoCase(address.substr(0, scheme.size()), scheme))
            return true;
    }
    return false;
}

bool ShellOpen(const std::string& program, const std::string& address)
{
    if (!IsWebAddress(address)) {
        errno = EINVAL;
        return false;
    }
    std::string file;
    if (!ResolveProgram(program, file))
        return false;
    posix_spawnattr_t attributes;
    if (!PrepareAttributes(attributes))
        return false;
    std::string argument = address;
    char* const argv[] = {file.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, file.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return false;
    // Reaped on a thread of its own, so that the program leaves no zombie
    // and nobody waits for the browser.
    std::thread([pid] {
        int status = 0;
        RetryOnInterrupt([&] { return waitpid(pid, &status, 0); });
    }).detach();
    return true;
}

}  // namespace platform
