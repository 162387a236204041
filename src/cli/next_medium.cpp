/*
 * Finds out where the next backup medium is when a volume is not in the folders known so far. Ask
 * first runs the m_beforeAsking hook if there is one, then turns to the user on a terminal, else
 * to the configured command, else prints an error and gives nothing. AskUser waits for a typed
 * line and looks for newly inserted media in turn, while RunCommand takes the first line a shell
 * command prints. An empty answer means the last folder, and no answer means stop. Signals that
 * ask the run to stop are noticed through StopAsked around the blocking calls.
 */
#include "cli/next_medium.h"

#include "cli/cli_support.h"
#include "cli/stop_signals.h"
#include "platform/block_device.h"
#include "platform/cancel_token.h"
#include "platform/drive_map.h"
#include "platform/eintr.h"
#include "platform/safe_removal.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cli {
namespace {

// Between looks at the media, AskUser waits this long for typed input.
constexpr int kLookEveryMs = 250;

std::string RootOf(char letter)
{
    return std::string(1, letter) + ":\\";
}

// The media a user may put in and take out, as the drive map has them now:
// each mounted one by its folder, each medium in a removable device that
// nothing has mounted by its device and sequence (a medium put into the
// same device is another), with the root of its drive.
struct MediaNow {
    std::set<std::string> mounted;
    std::map<std::string, std::string> waitingToMount;
};

MediaNow LookAtMedia()
{
    MediaNow media;
    for (const platform::DriveSpec& drive : *platform::Drives()) {
        if (!drive.mountPoint)
            continue;
        if (drive.mediumIn)
            media.mounted.insert(drive.target);
        else if (!drive.device.empty() && platform::HasMediumToMount(RootOf(drive.letter)))
            media.waitingToMount.emplace(drive.device + "#" + platform::MediumSequence(drive.device),
                                         RootOf(drive.letter));
    }
    return media;
}

// A medium that was not there before: one mounted on a new folder, or one
// put into a device and mounted for it here. A medium still in its device
// since the question (the one just released) is not taken until it has been
// out.
class MediaWatch {
public:
    MediaWatch() : m_before(LookAtMedia()) {}

    std::optional<std::string> NewMedium()
    {
        const MediaNow now = LookAtMedia();
        for (const std::string& folder : now.mounted)
            if (!m_before.mounted.contains(folder))
                return folder;
        // Media taken out are forgotten, so the same one put back counts as new.
        std::erase_if(m_before.waitingToMount,
                      [&](const auto& waiting) { return !now.waitingToMount.contains(waiting.first); });
        for (const auto& [medium, root] : now.waitingToMount) {
            // Noted before the mount is tried: a medium that cannot be mounted is tried once, not
            // at each look.
            if (!m_before.waitingToMount.emplace(medium, root).second)
                continue;
            if (platform::MountInsertedMedium(root, platform::CancelToken())) {
                // The drive is looked up afresh, since the spec seen by LookAtMedia dates from
                // before the mount.
                const std::shared_ptr<const platform::DriveSpec> drive = platform::FindDrive(root[0]);
                if (drive && drive->mediumIn)
                    return drive->target;
            }
        }
        return std::nullopt;
    }

private:
    MediaNow m_before;
};

// One line from standard input without its line feed; none at its end or
// once a signal asked the run to stop.
std::optional<std::string> ReadLine()
{
    std::string line;
    char c = 0;
    for (;;) {
        // Read byte by byte so that nothing after the line feed is consumed; a buffered reader
        // could hold a further line that poll in AskUser would not see.
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR && !StopAsked())
            continue;
        if (StopAsked())
            return std::nullopt;
        // Text before the end of input still counts as a line when its line feed is lacking.
        if (got <= 0)
            return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n')
            return line;
        if (c != '\r')
            line += c;
    }
}

}  // namespace

// Both must be terminals, as questions go to stderr and answers come from stdin; stdout may be
// redirected.
NextMedium::NextMedium(std::string command)
    : m_command(std::move(command)), m_terminal(isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1)
{}

std::optional<std::string> NextMedium::Ask(const std::string& what, int volume, const std::string& volumeName,
                                           const std::string& lastFolder)
{
    if (m_beforeAsking)
        m_beforeAsking();
    if (m_terminal)
        return AskUser(what + "; insert the medium for " + volumeName, lastFolder);
    if (!m_command.empty())
        return RunCommand(volume, volumeName, lastFolder);
    PrintError(what + "; no terminal to ask for the medium for " + volumeName +
               " and no --next-medium-command: stopped");
    return std::nullopt;
}

std::optional<std::string> NextMedium::AskUser(const std::string& what, const std::string& lastFolder)
{
    // Made before the question is shown, so that a medium put in while the user reads it counts as
    // new.
    MediaWatch watch;
    std::cerr << "kvbackup: " << Printable(what)
              << ".\nIt is taken once it is mounted; or type its folder and press Enter (Enter alone: "
              << Printable(lastFolder) << ", q: stop): " << std::flush;
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // A timeout gives 0 and a signal -1; both go on to the stop check and then to the look at
        // the media.
        const int ready = ::poll(&input, 1, kLookEveryMs);
        if (StopAsked()) {
            std::cerr << "\n";
            return std::nullopt;
        }
        if (ready > 0) {
            // End of input also makes poll ready; ReadLine then gives none, which stops the run as
            // q does.
            const std::optional<std::string> line = ReadLine();
            if (StopAsked()) {
                std::cerr << "\n";
                return std::nullopt;
            }
            if (!line || *line == "q") {
                std::cerr << "\n";
                PrintError("stopped at the user's word");
                return std::nullopt;
            }
            return line->empty() ? lastFolder : *line;
        }
        if (const std::optional<std::string> folder = watch.NewMedium()) {
            std::cerr << "\nkvbackup: found " << Printable(*folder) << "\n";
            return folder;
        }
    }
}

std::optional<std::string> NextMedium::RunCommand(int volume, const std::string& volumeName,
                                                  const std::string& lastFolder)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back("KVBACKUP_VOLUME=" + std::to_string(volume));
    environment.push_back("KVBACKUP_VOLUME_NAME=" + volumeName);
    environment.push_back("KVBACKUP_MEDIUM=" + lastFolder);
    // Taken only once environment is complete: a later push_back could move the strings and leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh", flag = "-c", command = m_command;
    char* argv[] = {shell.data(), flag.data(), command.data(), nullptr};

    int output[2];
    // O_CLOEXEC keeps both pipe ends out of the command; the copy that dup2 makes on its stdout
    // does not carry the flag.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        PrintError(std::string("--next-medium-command cannot be run: ") + std::strerror(errno));
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string printed;
    char buffer[4096];
    bool stopping = false;
    // Reading ends when no process holds the write end any more, which is why this one closed its
    // own above. A failed spawn skips the loop.
    for (ssize_t got; spawned == 0 && (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            printed.append(buffer, std::size_t(got));
        } else if (errno != EINTR) {
            break;
        } else if (StopAsked() && !stopping) {
            // The command is not waited for beyond the signal that stops the run.
            stopping = true;
            ::kill(pid, SIGTERM);
        }
    }
    ::close(output[0]);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) {
        PrintError(std::string("--next-medium-command cannot be run: ") + std::strerror(spawned));
        return std::nullopt;
    }
    int status = 0;
    // Waited for even when the run is stopping, so that no zombie process is left.
    const pid_t waited = platform::RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); });
    if (StopAsked())
        return std::nullopt;
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        PrintError("--next-medium-command did not succeed for " + volumeName + " (" +
                   (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "killed") +
                   "): stopped");
        return std::nullopt;
    }
    // Without a line feed find gives npos and the whole output is taken; "/mnt/b\nmore" gives
    // "/mnt/b".
    const std::string firstLine = printed.substr(0, printed.find('\n'));
    return firstLine.empty() ? lastFolder : firstLine;
}

void TakeNextMediumCommand(CommandLine& line, std::string& command)
{
    // An empty command is refused, since Ask reads an empty m_command as none given.
    line.Value("--next-medium-command", [&command](const std::string& value) -> std::optional<std::string> {
        if (value.empty())
            return "--next-medium-command needs a command";
        command = value;
        return std::nullopt;
    });
}

bool NextMedium::Confirm(const std::string& question)
{
    // Without a terminal the answer is no, and the hook is not run.
    if (!m_terminal)
        return false;
    if (m_beforeAsking)
        m_beforeAsking();
    std::cerr << "kvbackup: " << Printable(question) << " [y/N] " << std::flush;
    const std::optional<std::string> answer = ReadLine();
    // Only the first letter counts: "yes" agrees, while Enter alone or the end of input does not.
    return answer && !answer->empty() && (answer->front() == 'y' || answer->front() == 'Y');
}

}  // namespace cli
