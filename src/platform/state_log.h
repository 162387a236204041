// Logs that a user or a supporter can read after a run: text files in the
// state folder (StateDir), one timestamped line per entry.
#pragma once

#include <string>

namespace platform {

// The host path of the log named fileName in the state folder.
std::string StateLogPath(const std::string& fileName);

// Appends "YYYY-MM-DD hh:mm:ss text" (local time) as one line to the log,
// creating the state folder when missing. Line breaks in text become blanks.
// False when the line could not be written; nothing is raised.
bool AppendStateLog(const std::string& fileName, const std::string& text);

}  // namespace platform
