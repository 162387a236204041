// The callbacks through which CBackupArchive reports every step of writing,
// verifying and reading a volume, and through which its caller decides.
// Every call happens on the thread that called the archive operation.
//
// Results: OnBeginVolume's is ignored. OnVolumeDone, OnArchiveDone and
// OnFileProgress: 0 stops the run, anything else goes on. OnBeginFile,
// OnFileDone, OnFileVerified and OnFileError: 1 goes on, 0 stops the run, any
// other value ends the current volume (or verify pass) at this point.
#pragma once

#include <cstdint>
#include <string>

class IArchiveSink {
public:
    virtual int OnBeginVolume(int count, const std::string& path, std::uint64_t bytes) = 0;
    virtual int OnVolumeDone(int count, const std::string& path, std::uint64_t bytes) = 0;
    virtual int OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) = 0;
    virtual int OnBeginFile(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual int OnFileProgress(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual int OnFileDone(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual int OnFileVerified(int index, const std::string& path, std::uint64_t bytes) = 0;
    virtual int OnFileError(int index, const std::string& path, std::uint64_t bytes) = 0;

protected:
    ~IArchiveSink() = default;
};
