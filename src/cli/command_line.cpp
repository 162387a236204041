/*
 * Sorts a command's arguments into options and operands and prints its usage errors. Flag, Value
 * and Progress must register the options first; Parse then walks the arguments once, finds each
 * option in that list and hands its value to the stored callback. The callbacks write into the
 * caller's variables, which must outlive the parse.
 */
#include "cli/command_line.h"

#include "cli/cli_support.h"
#include "cli/commands.h"

#include <iostream>

namespace cli {

CommandLine::CommandLine(std::string command, std::string usage)
    : m_command(std::move(command)), m_usage(std::move(usage))
{}

void CommandLine::Flag(const std::string& name, bool& given)
{
    m_options.push_back(Option{name, false, [&given](const std::string&) {
                                   given = true;
                                   return std::optional<std::string>();
                               }});
}

void CommandLine::Value(const std::string& name, TakeValue take)
{
    m_options.push_back(Option{name, true, std::move(take)});
}

void CommandLine::Progress(ProgressMode& mode)
{
    m_mode = &mode;
    Flag("--progress", m_progress);
    Flag("--quiet", m_quiet);
}

const CommandLine::Option* CommandLine::Find(const std::string& name) const
{
    for (const Option& option : m_options)
        if (option.name == name)
            return &option;
    return nullptr;
}

std::optional<int> CommandLine::Parse(const std::vector<std::string>& args, std::vector<std::string>& operands)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are operands too; "--" is long enough to go on to the
        // next test.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << m_usage;
            return kExitOk;
        }
        const Option* option = Find(arg);
        if (!option)
            return UsageError("unknown option '" + arg + "'");
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= args.size())
                return UsageError("missing value for " + arg);
            // The next argument is the value whatever it looks like: "--to --quiet" gives --to the
            // value "--quiet".
            value = args[++i];
        }
        if (const std::optional<std::string> refused = option->take(value))
            return UsageError(*refused);
    }
    // Set only after every argument was accepted; --quiet wins when both options are given, in
    // either order.
    if (m_mode)
        *m_mode = m_quiet ? ProgressMode::Never : m_progress ? ProgressMode::Always : ProgressMode::Terminal;
    return std::nullopt;
}

int CommandLine::UsageError(const std::string& problem) const
{
    std::cerr << "kvbackup: " << m_command << ": " << Printable(problem) << "\n"
              << Synopsis(m_usage, "usage: ") << "Try 'kvbackup " << m_command << " --help'.\n";
    return kExitUsage;
}

std::string Synopsis(std::string_view usage, std::string_view lead)
{
    // The + 1 keeps the line feed that ends the last synopsis line. Without a blank line, npos + 1
    // wraps to 0 and the synopsis is empty.
    std::string_view lines = usage.substr(0, usage.find("\n\n") + 1);
    std::string synopsis;
    for (std::size_t end = lines.find('\n'); end != std::string_view::npos; end = lines.find('\n')) {
        synopsis += std::string(synopsis.empty() ? lead : std::string(lead.size(), ' '));
        synopsis += lines.substr(0, end + 1);
        lines.remove_prefix(end + 1);
    }
    return synopsis;
}

}  // namespace cli
