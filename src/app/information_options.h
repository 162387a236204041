// kvbackupwiz --help and --version: answered on stdout before anything of the
// wizard starts (no application object, no window, no lock).
#pragma once

#include <optional>

// The exit status when an argument asks for the help or the version, which
// is then printed; nothing when the wizard is to run.
std::optional<int> AnswerInformationOption(int argc, char** argv);
