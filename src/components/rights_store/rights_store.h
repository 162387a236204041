// The rights store of the Korvale installation: the licences of the
// protected music, in one file with an integrity check. Its place is the
// registry value StoreFile of the rights components' key.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quor Corporation\Korvale\DexRights]
//   StoreFile=C:\Korvale\Rights\rights.kvr
//
// The file is UTF-8 text, lines ending in LF:
//   KORVALE-RIGHTS 1
//   <id> TAB <title> TAB <expires>        one line per licence
//   CRC32 <8 upper-case hex digits>       CRC-32 (zlib's) of every byte before this line
// Fields hold no TAB, CR or LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rights_store {

inline constexpr const char* kSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale\\DexRights";

struct Licence {
    std::string id;       // licence identifier, unique in the store
    std::string title;    // the piece of music it covers
    std::string expires;  // ISO date, or "" for no end
};

// The store file named in the registry (drive form), "" when not configured.
std::string StorePath();

// The text of a store file that holds these licences; false, text
// untouched, when Save would refuse them.
bool ToText(const std::vector<Licence>& licences, std::string& text);
// The licences of a store file's text; false (licences empty) when Load
// would refuse the file.
bool FromText(std::string_view text, std::vector<Licence>& licences);
// The bytes of the file at path (drive form): false when it is missing, no
// regular file, or larger than any store is.
bool ReadFileText(const std::string& path, std::string& text);

// Reads the licences; false (licences empty) when the file is missing,
// damaged or foreign: anything but the lines above, a field count other than
// three, an empty or repeated id, or a CRC that does not match.
bool Load(const std::string& path, std::vector<Licence>& licences);
// Writes the licences into a temporary file beside the store (mode 0600) that
// then replaces it in one rename, so that the store is always whole. False,
// the store untouched, when a field holds TAB, CR or LF, an id is empty or
// repeated, or the file cannot be written (also on a read-only drive and
// past a drive's declared capacity).
bool Save(const std::string& path, const std::vector<Licence>& licences);

}  // namespace rights_store
