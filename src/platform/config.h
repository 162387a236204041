// Where the platform layer finds its configuration: the registry file and the
// drive map of the Korvale installation.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Name of the environment variable that points the program at another
// configuration folder (tests and the demo installation set it).
inline constexpr const char* kConfigDirVariable = "KORVALE_CONFIG_DIR";

// Name of the environment variable that lists the folders under which
// mounted media get drive letters of the default drive map, separated by ':'.
inline constexpr const char* kMediaRootsVariable = "KORVALE_MEDIA_ROOTS";

// $KORVALE_CONFIG_DIR, else $XDG_CONFIG_HOME/korvale, else $HOME/.config/korvale.
std::string ConfigDir();

// The folders of $KORVALE_MEDIA_ROOTS (absolute ones only), else /media and
// /run/media, normalised.
std::vector<std::string> MediaRoots();

// Where the program keeps what it writes about its runs: $XDG_STATE_HOME/korvale,
// else $HOME/.local/state/korvale.
std::string StateDir();

// Forgets the loaded drive map and registry so that the next use reads the
// configuration folder again.
void ReloadConfig();

}  // namespace platform
