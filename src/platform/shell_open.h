// The shell's "open" of a program with parameters (ShellExecute with the verb
// "open", no working directory, a normal window), as the wizard opens the
// browser on an address.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether address is one the browser may be given: an http or https address
// (scheme in any case). Anything else could be an option of the browser
// ("-h", "--renderer-cmd-prefix=...") or a scheme that runs or reads
// something on this machine.
bool IsWebAddress(std::string_view address);

// Starts program with the web address as its one and only argument,
// unchanged: no shell sees it, so blanks, quotes, ";" or "$(...)" in it mean
// nothing. program is a drive path ("C:\Tools\browser"), a host path, or a
// name looked up in PATH; an empty program starts "xdg-open". The program is
// not waited for. False, with nothing started, when address is not a web
// address (EINVAL) or the program could not be started.
bool ShellOpen(const std::string& program, const std::string& address);

}  // namespace platform
