// Profile (INI) files as the Windows profile functions read and write them:
// section and key names compare without ASCII case, the first '=' splits a
// line, blanks around key and value are trimmed, and a write changes only the
// line it concerns, keeping every other byte of the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// GetPrivateProfileSectionA: the section's lines as "key=value" strings, each
// followed by a NUL, the list by a second NUL, in buffer of size bytes.
// Comment lines (';' or '#') and blank lines are left out; a line without
// '=' is given trimmed as it is. Returns the number of bytes written before
// the final NUL; when the section does not fit, as much as fits and size - 2.
// 0 when the file or the section does not exist.
std::size_t GetPrivateProfileSection(const std::string& section, char* buffer, std::size_t size,
                                     const std::string& path);

// The strings of such a buffer, in order. When the section was cut
// (result == size - 2) its last string may be cut too and is left out.
std::vector<std::string> ProfileSectionLines(const char* buffer, std::size_t result, std::size_t size);

// WritePrivateProfileStringA with a value: replaces the value of the first
// entry key of section, or adds the entry at the end of the section, or the
// section at the end of the file (created if missing). Line ends follow the
// file's (CRLF when it has them). The file is replaced whole in one step,
// keeping its attributes; a read-only file is refused.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);

}  // namespace platform
