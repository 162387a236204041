// The shell's "open" of a program with parameters (ShellExecute with the verb
// "open", no working directory, a normal window), as the wizard opens the
// browser on an address.
#pragma once

#include <string>

namespace platform {

// Starts program with parameter as its one and only argument, unchanged:
// no shell sees it, so blanks, quotes, ";" or "$(...)" in it mean nothing.
// program is a drive path ("C:\Tools\browser"), a host path, or a name
// looked up in PATH; an empty program starts "xdg-open". The program is not
// waited for. False when it could not be started.
bool ShellOpen(const std::string& program, const std::string& parameter);

}  // namespace platform
