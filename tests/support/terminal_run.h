// A program run on a pseudo-terminal, as a user at a terminal runs it: what
// it writes is read as it comes, and lines are typed in answer.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class TerminalRun {
public:
    // args[0] is the program's full path.
    explicit TerminalRun(std::vector<std::string> args);
    // Kills the program if it still runs.
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads what the program writes until text has come after the last
    // text waited for; false when it ends or 60 seconds pass first.
    bool WaitFor(const std::string& text);
    void Type(const std::string& line);
    // Sends the program a signal, as kill(1) does.
    void Signal(int signal) const;
    // The exit status once the program has ended, everything read; a
    // program still running after 120 seconds is killed.
    int ExitStatus();
    const std::string& Output() const { return m_output; }

private:
    bool ReadSome();

    int m_terminal = -1;
    pid_t m_pid = -1;
    bool m_ended = false;
    std::string m_output;
    std::string::size_type m_seen = 0;
};

}  // namespace testsupport
