/*
 * Adds up the file sizes of a set by walking its volumes from number 1, handing the set id of each
 * one found to the search for the next, until a header's bContinued is not 1.
 */
#include "cli/set_bytes.h"

#include "cli/cli_support.h"
#include "platform/file_system.h"

namespace cli {

std::optional<std::uint64_t> SetBytesFound(const std::vector<std::string>& driveFolders)
{
    std::uint64_t bytes = 0;
    std::uint32_t setId = 0;
    for (int volume = 1;; ++volume) {
        std::string path, error;
        VOLUME_HEADER header;
        platform::FileInfo info;
        if (!FindVolume(driveFolders, volume, setId, path, header, error) || !platform::GetFileInfo(path, info))
            return std::nullopt;
        bytes += info.size;
        setId = header.dwSetId;
        if (header.bContinued != 1)
            return bytes;
    }
}

}  // namespace cli
