// A sink between the reader and the caller's sink that notes the folder of
// every file the reader writes, so that they can be put on their media.
#pragma once

#include "archive/archive_sink.h"

#include <set>
#include <string>
#include <vector>

class CWrittenFolders final : public IArchiveSink {
public:
    // sink may be null: every call then goes on.
    explicit CWrittenFolders(IArchiveSink* sink) : m_sink(sink) {}

    // The folders written to, each once, ending in '\'.
    std::vector<std::string> Folders() const { return {m_folders.begin(), m_folders.end()}; }

    SinkAnswer OnBeginVolume(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnVolumeDone(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnArchiveDone(int count, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnBeginFile(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileProgress(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileDone(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileVerified(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t bytes) override;
    SinkAnswer OnBytesOnMedium(std::uint64_t bytes) override;
    SinkAnswer OnBytesVerified(std::uint64_t bytes) override;

private:
    IArchiveSink* m_sink;
    std::set<std::string> m_folders;
};
