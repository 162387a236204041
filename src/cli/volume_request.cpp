/*
 * Looks for a volume in the known folders first and only then asks for its medium, repeating the
 * question while a user is there to answer; the reason for each failure, left in error, becomes
 * the text of the next question.
 */
#include "cli/volume_request.h"

#include "archive/volume_set.h"
#include "cli/cli_support.h"
#include "platform/cancel_token.h"
#include "platform/safe_removal.h"

#include <algorithm>

namespace cli {

bool FindOrAskForVolume(std::vector<std::string>& folders, int volume, std::uint32_t setId, const std::string& previous,
                        const std::string& keep, NextMedium& next, std::string& path, VOLUME_HEADER& header,
                        std::string& error)
{
    if (FindVolume(folders, volume, setId, path, header, error))
        return true;
    if (!next.CanAsk())
        return false;
    // "E:\set\a" gives "E:\set\". Without a backslash npos + 1 wraps to 0, so an empty previous
    // gives an empty folder and nothing is released.
    const std::string previousFolder = previous.substr(0, previous.find_last_of('\\') + 1);
    std::string lastFolder = HostForm(previousFolder.empty() ? folders.back() : previousFolder);
    if (!previousFolder.empty())
        platform::ReleaseMedium(previousFolder.substr(0, 3), keep, platform::CancelToken());
    for (;;) {
        const std::optional<std::string> offered = next.Ask(error, volume, VolumePath("", volume), lastFolder);
        if (!offered)
            return false;
        std::string folder;
        if (DriveFolder(*offered, folder, error)) {
            // Added even if the volume turns out not to be there, but only once, however often it
            // is offered.
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
            if (FindVolume(folders, volume, setId, path, header, error))
                return true;
        }
        // A script that offers a medium without the volume would be run without end.
        if (!next.Interactive())
            return false;
        lastFolder = *offered;
    }
}

}  // namespace cli
