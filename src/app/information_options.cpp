/*
 * Scans the arguments for a request for help or the version, prints the answer and returns exit
 * status 0, or returns no value so that RunKvBackupWizard goes on to start the wizard.
 */
#include "app/information_options.h"

#include <cstdio>
#include <string_view>

namespace {

const char kHelp[] =
    "usage: kvbackupwiz [/recovery]\n"
    "       kvbackupwiz --help | --version\n"
    "\n"
    "The Korvale Backup Wizard backs up the rights information, the music\n"
    "database, the disc-information files, My Folder and the music files of the\n"
    "Korvale installation into a backup set (BKUP_001.KVA, ...), and restores\n"
    "them. The installation and the drive map are read from the configuration\n"
    "folder: $KORVALE_CONFIG_DIR, else $XDG_CONFIG_HOME/korvale, else\n"
    "~/.config/korvale. A run that fails is logged in\n"
    "$XDG_STATE_HOME/korvale/wizard.log, else ~/.local/state/korvale/wizard.log.\n"
    "\n"
    "  /recovery   run only the end of a restore: the rights restore\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n";

}  // namespace

std::optional<int> AnswerInformationOption(int argc, char** argv)
{
    // The first match decides, so --help --version prints only the help. An argument must match
    // whole; others, such as /recovery, are passed over without a complaint.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version") {
            // KV_VERSION has to be a string literal, because it is joined to its neighbours at
            // compile time.
            std::fputs("kvbackupwiz " KV_VERSION "\n", stdout);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    return std::nullopt;
}
