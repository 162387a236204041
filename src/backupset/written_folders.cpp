/*
 * Passes each sink call on to the caller's sink and returns its answer, or Go when there is no
 * sink. OnBeginFile alone does more: it puts the file's folder into a set, so that a folder taking
 * many files is listed once. The set only grows, and ReadSet reads it through Folders after the
 * last volume, when no more files are begun.
 */
#include "backupset/written_folders.h"

SinkAnswer CWrittenFolders::OnBeginVolume(int count, const std::string& path, std::uint64_t bytes)
{
    return m_sink ? m_sink->OnBeginVolume(count, path, bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnVolumeDone(int count, const std::string& path, std::uint64_t bytes)
{
    return m_sink ? m_sink->OnVolumeDone(count, path, bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnArchiveDone(int count, const std::string& path, std::uint64_t bytes)
{
    return m_sink ? m_sink->OnArchiveDone(count, path, bytes) : SinkAnswer::Go;
}

// Called once the output file is open: whatever the sink answers, the file
// may already have been created or truncated.
SinkAnswer CWrittenFolders::OnBeginFile(int index, const std::string& path, std::uint64_t bytes)
{
    m_folders.insert(path.substr(0, path.find_last_of('\\') + 1));
    return m_sink ? m_sink->OnBeginFile(index, path, bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnFileProgress(int index, const std::string& path, std::uint64_t bytes)
{
    return m_sink ? m_sink->OnFileProgress(index, path, bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnFileDone(int index, const std::string& path, std::uint64_t bytes)
{
    return m_sink ? m_sink->OnFileDone(index, path, bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnFileVerified(int index, const std::string& path, std::uint64_t bytes)
{
    return m_sink ? m_sink->OnFileVerified(index, path, bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnFileError(int index, const std::string& path, std::uint64_t bytes)
{
    return m_sink ? m_sink->OnFileError(index, path, bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnBytesOnMedium(std::uint64_t bytes)
{
    return m_sink ? m_sink->OnBytesOnMedium(bytes) : SinkAnswer::Go;
}

SinkAnswer CWrittenFolders::OnBytesVerified(std::uint64_t bytes)
{
    return m_sink ? m_sink->OnBytesVerified(bytes) : SinkAnswer::Go;
}
