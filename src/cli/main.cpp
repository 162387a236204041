// kvbackup: lists, verifies, extracts and creates Korvale backup sets
// (BKUP_001.KVA, BKUP_002.KVA, ...) without the wizard.
#include "cli/command_line.h"
#include "cli/commands.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const std::vector<std::string>& args);
};

// Rows appear in the usage text in this order, and main runs the first whose name equals the
// argument exactly.
const Command kCommands[] = {
    {"create", cli::kCreateUsage, cli::RunCreate},
    {"list", cli::kListUsage, cli::RunList},
    {"verify", cli::kVerifyUsage, cli::RunVerify},
    {"extract", cli::kExtractUsage, cli::RunExtract},
    // A set shown as a read-only file system, and its end.
    {"mount", cli::kMountUsage, cli::RunMount},
    {"umount", cli::kUmountUsage, cli::RunUmount},
};

const char kAbout[] =
    "\n"
    "Folders are host paths. The drive map of the Korvale configuration folder\n"
    "($KORVALE_CONFIG_DIR, else ~/.config/korvale) gives them their drive form.\n"
    "extract puts a file stored with an absolute path (C:\\Music\\a.wma) under\n"
    "TARGET_DIR too (TARGET_DIR/C/Music/a.wma) and names it; with\n"
    "--recorded-places it goes back to its recorded place (C:\\Music\\a.wma\n"
    "through the drive map).\n"
    "\n"
    "On a terminal, create, verify and extract show their progress on stderr.\n"
    "'kvbackup COMMAND --help' tells more of a command; 'kvbackup --version'\n"
    "gives the version.\n";

void PrintUsage(std::ostream& out)
{
    // The later synopses are indented by seven spaces, the width of "usage: ", so that the
    // commands line up.
    bool first = true;
    for (const Command& command : kCommands) {
        out << cli::Synopsis(command.usage, first ? "usage: " : "       ");
        first = false;
    }
    out << kAbout;
}

}  // namespace

int main(int argc, char** argv)
{
    // A C program starts in the "C" locale; this takes the user's from the environment before any
    // command runs.
    std::setlocale(LC_ALL, "");
    if (argc < 2) {
        PrintUsage(std::cerr);
        return cli::kExitUsage;
    }
    const std::string command = argv[1];
    // With no argument after the command both pointers are equal and args is empty; the check of
    // argc above keeps argv + 2 from passing the end.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "-h" || command == "--help" || command == "help") {
        PrintUsage(std::cout);
        return cli::kExitOk;
    }
    if (command == "--version") {
        // KV_VERSION must be a string literal, since it is joined to the text before it at compile
        // time.
        std::cout << "kvbackup " KV_VERSION "\n";
        return cli::kExitOk;
    }
    for (const Command& known : kCommands)
        if (command == known.name)
            return known.run(args);
    // Usage shown for a mistake goes to stderr with kExitUsage; help that was asked for goes to
    // stdout with kExitOk.
    std::cerr << "kvbackup: unknown command '" << command << "'\n";
    PrintUsage(std::cerr);
    return cli::kExitUsage;
}
