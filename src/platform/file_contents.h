// Small files read and replaced whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The bytes of the file at path (drive form). False when it is missing, no
// regular file (a FIFO in its place does not hold the caller up), larger
// than maxBytes, or grows while it is read.
bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Writes bytes into a new file beside path that only its owner may read,
// puts it on the medium and renames it over path (ReplacementFile): a reader
// sees the old file or the new one, never a part. The drive's ReadOnly and Capacity hold as for
// every File. False, path untouched, when that fails.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace platform
