// The callbacks through which CBackupArchive reports every step of writing,
// verifying and reading a volume, and through which its caller decides.
// Every call happens on the thread that called the archive operation.
#pragma once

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

protected:
    ~IArchiveSink() = default;
};
