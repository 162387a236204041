/*
 * Picks the volume files of a single set out of several folders by reading all headers first and
 * choosing afterwards. FolderVolumes lists the valid volumes of one folder, properly named ones
 * first. FindSetVolumes joins these lists in the order of the folders, takes the set id of the
 * lowest volume and puts each path at its index. The first path for a number stays, so an earlier
 * folder wins over a later one.
 */
#include "cli/set_volumes.h"

#include "archive/volume_header.h"
#include "archive/volume_set.h"
#include "platform/case_rule.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdint>

namespace cli {
namespace {

struct Candidate {
    std::string path;
    VOLUME_HEADER header;
};

// The volume files of folder with a valid header, each named as its number
// says first (BKUP_002.KVA before a copy named BKUP_002 (1).KVA), then in
// the order of their names.
std::vector<Candidate> FolderVolumes(const std::string& folder)
{
    std::vector<Candidate> found;
    for (const platform::FileInfo& info : platform::FindFiles(VolumePattern(folder))) {
        Candidate candidate{folder + info.name, {}};
        if (ReadVolumeHeader(candidate.path, candidate.header) == kHeaderValid)
            found.push_back(std::move(candidate));
    }
    const auto named = [](const Candidate& c) {
        const std::string name = c.path.substr(c.path.find_last_of('\\') + 1);
        // wVolume counts from 0 and the file names from 1: wVolume 1 belongs to BKUP_002.KVA.
        return platform::UpperAscii(name) == VolumePath("", c.header.wVolume + 1);
    };
    std::sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
        if (named(a) != named(b))
            return named(a);
        return a.path < b.path;
    });
    return found;
}

}  // namespace

bool FindSetVolumes(const std::vector<std::string>& driveFolders, std::vector<std::string>& volumePaths,
                    std::string& error)
{
    std::vector<Candidate> found;
    for (const std::string& folder : driveFolders)
        for (Candidate& candidate : FolderVolumes(folder))
            found.push_back(std::move(candidate));
    if (found.empty()) {
        error = "no backup volumes in the folders given";
        return false;
    }
    // min_element returns the first of equals, so of two sets that both have a volume 0 here, the
    // one found first is taken.
    const auto lowest = std::min_element(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.header.wVolume < b.header.wVolume;
    });
    const std::uint32_t setId = lowest->header.dwSetId;
    volumePaths.clear();
    std::size_t end = 0;
    bool ended = false;
    for (const Candidate& candidate : found) {
        const VOLUME_HEADER& header = candidate.header;
        if (header.dwSetId != setId || (ended && header.wVolume >= end))
            continue;
        // Numbers skipped by the resize stay empty strings, the mark of a missing volume.
        if (header.wVolume >= volumePaths.size())
            volumePaths.resize(header.wVolume + 1u);
        // The first one found of each number is read.
        if (volumePaths[header.wVolume].empty())
            volumePaths[header.wVolume] = candidate.path;
        // The lowest volume that says none follows sets the end: if index 4 and then index 2 say
        // so, end goes from 5 to 3, and the last resize cuts off paths already placed beyond it.
        if (header.bContinued == 0 && (!ended || header.wVolume + 1u < end)) {
            ended = true;
            end = header.wVolume + 1u;
        }
    }
    if (ended)
        volumePaths.resize(end);
    return true;
}

}  // namespace cli
