// The rights backup file (dexright.dbk) that the rights-backup component
// writes and the rights-restore component reads: one header line that marks
// it, then the text of a rights store file (rights_store.h) with the
// licences it saved, its CRC line included.
//
//   KORVALE-RIGHTS-BACKUP 1
//   KORVALE-RIGHTS 1
//   <id> TAB <title> TAB <expires>
//   CRC32 <8 upper-case hex digits>
#pragma once

#include "components/rights_store/rights_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace rights_backup {

inline constexpr std::string_view kHeaderLine = "KORVALE-RIGHTS-BACKUP 1\n";

// The file's text for these licences; false when the store would refuse them.
bool ToText(const std::vector<rights_store::Licence>& licences, std::string& text);
// The licences of the file at path (drive form); false (licences empty) when
// it is missing, foreign (no header line) or damaged (the store text after it
// does not check).
bool Read(const std::string& path, std::vector<rights_store::Licence>& licences);

}  // namespace rights_backup
