// The callbacks through which the archive reports every step of writing,
// verifying and reading a volume, and through which its caller decides.
// Every call happens on the thread that called the archive operation.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>

// What a sink call answers. OnBeginVolume's answer is ignored.
// OnVolumeDone, OnArchiveDone and OnFileProgress: Stop stops the run, any
// other answer goes on. OnBeginFile, OnFileDone, OnFileVerified and
// OnFileError: Go goes on, Stop stops the run, NextVolume ends the current
// volume (or verify pass) at this point and the run goes on with the next.
enum class SinkAnswer : int {
    Stop = 0,
    Go = 1,
    NextVolume = 2,
};

class IArchiveSink {
public:
    virtual SinkAnswer OnBeginVolume(int count, const std::string& path, std::uint64_t bytes) = 0;
    virtual SinkAnswer OnVolumeDone(int count, const std::string& path, std::uint64_t bytes) = 0;
    virtual SinkAnswer OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) = 0;
    virtual SinkAnswer OnBeginFile(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual SinkAnswer OnFileProgress(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual SinkAnswer OnFileDone(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual SinkAnswer OnFileVerified(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t bytes) = 0;
    // Of the volume being written: the bytes of its pieces, records included,
    // that have reached its medium, and then those its verify pass has read
    // back, each reported as it grows to the volume's bytes. Stop stops the
    // run, any other answer goes on; a sink that does not count them goes on.
    virtual SinkAnswer OnBytesOnMedium(std::uint64_t /*bytes*/) { return SinkAnswer::Go; }
    virtual SinkAnswer OnBytesVerified(std::uint64_t /*bytes*/) { return SinkAnswer::Go; }

protected:
    ~IArchiveSink() = default;
};

// Reports a volume read or written whole: OnVolumeDone when another volume
// follows, else OnArchiveDone; kStopped when the sink says stop, else
// kMoreVolumes or kLastVolume.
inline HRESULT ReportVolumeDone(IArchiveSink* sink, bool continued, int count, const std::string& volumePath,
                                std::uint64_t bytes)
{
    if (sink) {
        const SinkAnswer done =
            continued ? sink->OnVolumeDone(count, volumePath, bytes) : sink->OnArchiveDone(count, volumePath, bytes);
        if (done == SinkAnswer::Stop)
            return kStopped;
    }
    return continued ? kMoreVolumes : kLastVolume;
}
