// Writing a backup set: the archive's list, volume after volume.
#pragma once

#include "backupset/set_result.h"

#include <functional>
#include <string>

class CBackupArchive;
class IArchiveSink;

// The path of volume number volume (from 1), asked just before the volume is
// handled, so that a sink may move the set to another medium between volumes.
using VolumePathOf = std::function<std::string(int volume)>;

// Writes the archive's list as volumes 1, 2, ... at volumePathOf(volume),
// storing paths under baseDir (ending in '\') relative to it, until the last
// volume is written and verified. volume is the number of the volume being
// written, counted from 1; it is the caller's, so that its sink can read it.
// On a stop or a failure the volume being written is deleted, when it is
// still the file this run made (its identity, its length and its header as
// the run left them) and it has not passed its verify pass; the volumes
// before it stay.
SetResult WriteSet(CBackupArchive& archive, const std::string& baseDir, IArchiveSink* sink, int& volume,
                   const VolumePathOf& volumePathOf);
