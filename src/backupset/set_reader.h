// Reading a backup set back: volume after volume, then what was written put
// on its media.
#pragma once

#include "backupset/set_result.h"

#include <functional>
#include <string>

class CBackupArchive;
class IArchiveSink;

// Finds volume number volume (from 1): true with its path, or false with
// why in error, which ends the run with kVolumeOpenFailed.
using FindVolumeOf = std::function<bool(int volume, std::string& path, std::string& error)>;
// Told after each volume read, whatever its result: false ends the run as
// stopped, with why in text.
using AfterVolume = std::function<bool(int volume, HRESULT result, std::string& text)>;

// Reads the set volume after volume, restoring under baseDir (ending in '\')
// and at recorded places, until the last volume is read. volume is the
// number of the volume being read, counted from 1; it is the caller's, so
// that its sink can read it. Whatever the outcome, the folders the reader
// wrote to are then flushed to their media, so that files restored before a
// failure or a stop are kept; a failed flush fails a run that had succeeded.
SetResult ReadSet(CBackupArchive& archive, const std::string& baseDir, IArchiveSink* sink, int& volume,
                  const FindVolumeOf& findVolume, const AfterVolume& afterVolume = {});
