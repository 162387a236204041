// Where kvbackup gets the next medium of a set from: on a terminal, the user
// is asked and a medium that appears meanwhile (the live drive map) is
// taken, or a folder the user types; without one, the --next-medium-command
// is run, as tar's new-volume script is; with neither, there is none.
#pragma once

#include "cli/command_line.h"

#include <functional>
#include <optional>
#include <string>

namespace cli {

class NextMedium {
public:
    // command: the --next-medium-command, "" for none.
    explicit NextMedium(std::string command);

    // Whether a medium can be asked for at all.
    bool CanAsk() const { return m_terminal || !m_command.empty(); }
    // Whether the user is asked, and so may offer another medium after one
    // that will not do.
    bool Interactive() const { return m_terminal; }

    // The host folder that holds (or is to hold) the volume volumeName,
    // number volume, after the medium at lastFolder: what appeared, what
    // the user typed (Enter alone: lastFolder again) or what the command
    // printed on its first line (nothing: lastFolder again). None when the
    // user stops (q or the end of input), the command fails, or nothing can
    // be asked; why is then printed.
    std::optional<std::string> Ask(const std::string& what, int volume, const std::string& volumeName,
                                   const std::string& lastFolder);

    // Called before every question and command, so that a progress line is
    // out of the way.
    void BeforeAsking(std::function<void()> clear) { m_beforeAsking = std::move(clear); }

    // A yes-or-no question to the user on the terminal; no without one.
    bool Confirm(const std::string& question);

private:
    std::optional<std::string> AskUser(const std::string& what, const std::string& lastFolder);
    std::optional<std::string> RunCommand(int volume, const std::string& volumeName, const std::string& lastFolder);

    std::string m_command;
    bool m_terminal;
    std::function<void()> m_beforeAsking;
};

// The option --next-medium-command CMD of line, CMD taken into command.
void TakeNextMediumCommand(CommandLine& line, std::string& command);

}  // namespace cli
