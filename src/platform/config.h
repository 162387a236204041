// Where the platform layer finds its configuration: the registry file and the
// drive map of the Korvale installation.
#pragma once

#include <string>

namespace platform {

// Name of the environment variable that points the program at another
// configuration folder (tests and the demo installation set it).
inline constexpr const char* kConfigDirVariable = "KORVALE_CONFIG_DIR";

// $KORVALE_CONFIG_DIR, else $XDG_CONFIG_HOME/korvale, else $HOME/.config/korvale.
std::string ConfigDir();

// Where the program keeps what it writes about its runs: $XDG_STATE_HOME/korvale,
// else $HOME/.local/state/korvale.
std::string StateDir();

// Forgets the loaded drive map and registry so that the next use reads the
// configuration folder again.
void ReloadConfig();

}  // namespace platform
