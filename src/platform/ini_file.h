// Reader of the configuration folder's INI files (drives.ini, registry.ini):
// "[section]" lines, "Name=Value" entries split at the first '=', blanks
// around names and values trimmed, ';' and '#' comment lines, CRLF accepted.
// Lookups compare section and entry names without ASCII case; the first of
// several equal names wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct IniEntry {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
};

using IniFile = std::vector<IniSection>;

IniFile ParseIni(std::string_view text);

// False (errno set) when the file cannot be read; ini is then left empty.
bool ReadIniFile(const std::string& path, IniFile& ini);

const IniSection* FindSection(const IniFile& ini, std::string_view name);
const std::string* FindValue(const IniSection& section, std::string_view name);

}  // namespace platform
