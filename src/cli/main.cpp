// kvbackup: lists, verifies, extracts and creates Korvale backup sets
// (BKUP_001.KVA, BKUP_002.KVA, ...) without the wizard.
#include "cli/commands.h"

#include <clocale>
#include <cstring>
#include <iostream>

namespace {

const char kUsage[] =
    "usage: kvbackup create [--volume-size BYTES] [--next-medium-command CMD] SOURCE_DIR MEDIUM_DIR\n"
    "       kvbackup list MEDIUM_DIR...\n"
    "       kvbackup verify [--next-medium-command CMD] MEDIUM_DIR...\n"
    "       kvbackup extract [--recorded-places] [--next-medium-command CMD] --to TARGET_DIR MEDIUM_DIR...\n"
    "\n"
    "Folders are host paths. The drive map of the Korvale configuration folder\n"
    "($KORVALE_CONFIG_DIR, else ~/.config/korvale) gives them their drive form.\n"
    "extract puts a file stored with an absolute path (C:\\Music\\a.wma) under\n"
    "TARGET_DIR too (TARGET_DIR/C/Music/a.wma) and names it; with\n"
    "--recorded-places it goes back to its recorded place (C:\\Music\\a.wma\n"
    "through the drive map).\n";

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (argc < 2) {
        std::cerr << kUsage;
        return cli::kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return cli::kExitOk;
    }
    if (command == "create")
        return cli::RunCreate(args);
    if (command == "list")
        return cli::RunList(args);
    if (command == "verify")
        return cli::RunVerify(args);
    if (command == "extract")
        return cli::RunExtract(args);
    std::cerr << "kvbackup: unknown command '" << command << "'\n" << kUsage;
    return cli::kExitUsage;
}
