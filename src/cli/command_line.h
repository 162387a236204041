// The options and operands of one kvbackup command. A usage error names the
// option or argument at fault: "kvbackup: extract: unknown option '--foo'".
#pragma once

#include "cli/progress_line.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class CommandLine {
public:
    // usage: the command's help, its synopsis on the first line.
    CommandLine(std::string command, std::string usage);

    // An option without a value.
    void Flag(const std::string& name, bool& given);
    // An option with a value; take answers why the value is refused, or
    // nothing. A repeated option is taken each time.
    using TakeValue = std::function<std::optional<std::string>(const std::string& value)>;
    void Value(const std::string& name, TakeValue take);
    // --progress and --quiet.
    void Progress(ProgressMode& mode);

    // Sorts args into options and operands ("--" ends the options). Nothing
    // when the command is to run; else its exit status, after printing the
    // usage for --help or -h (0) or naming a usage error (2).
    std::optional<int> Parse(const std::vector<std::string>& args, std::vector<std::string>& operands);
    // Names a usage error found after Parse ("missing MEDIUM_DIR") and gives
    // the exit status for it.
    int UsageError(const std::string& problem) const;

private:
    struct Option {
        std::string name;
        bool takesValue;
        std::function<std::optional<std::string>(const std::string&)> take;
    };
    const Option* Find(const std::string& name) const;

    std::string m_command;
    std::string m_usage;
    std::vector<Option> m_options;
    bool m_progress = false;
    bool m_quiet = false;
    ProgressMode* m_mode = nullptr;
};

// The synopsis of a command's usage (its lines up to the first blank one),
// the first line after lead and the others indented as far.
std::string Synopsis(std::string_view usage, std::string_view lead);

}  // namespace cli
