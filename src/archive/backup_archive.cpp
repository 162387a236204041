/*
 * Passes calls on to the list, the writer, the verify pass and the reader, and refuses them while
 * a volume is in progress. The three volume calls share one course: refuse if busy, clear the
 * error text, run the part, and let Took keep the part's text if it failed.
 */
#include "archive/backup_archive.h"

#include "archive/volume_header.h"

// The reader is busy only in Reading; its other states let calls through.
bool CBackupArchive::IsBusy() const
{
    return m_writer.GetState() != CArchiveWriter::State::Ready ||
           m_verifyPass.GetState() != CVerifyPass::State::Ready ||
           m_reader.GetState() == CArchiveReader::State::Reading;
}

HRESULT CBackupArchive::RefuseBusy(const std::string& volumePath)
{
    m_strError = volumePath + ": not done, the archive is in the middle of a volume";
    return kCallOutOfOrder;
}

// The text is passed by reference on purpose. C++ does not fix the order in which arguments are
// evaluated, so GetErrorText may run before the operation itself; the text is read only here,
// after both.
HRESULT CBackupArchive::Took(HRESULT hr, const std::string& text)
{
    if (FAILED(hr))
        m_strError = text;
    return hr;
}

bool CBackupArchive::Reset()
{
    // A verify or read in progress does not show in the list's own state, so IsBusy is asked
    // first.
    return !IsBusy() && m_list.Reset();
}

bool CBackupArchive::AddFile(const std::string& path, std::string* message)
{
    return !IsBusy() && m_list.AddFile(path, message);
}

bool CBackupArchive::AddFiles(const std::vector<std::string>& paths, std::vector<std::string>& leftOut)
{
    return !IsBusy() && m_list.AddFiles(paths, leftOut);
}

bool CBackupArchive::AddFiles(const NameFiles& nameFiles, std::vector<std::string>& leftOut,
                              const NamedFiles::IgnoresCase& ignoresCase)
{
    return !IsBusy() && m_list.AddFiles(nameFiles, leftOut, ignoresCase);
}

HRESULT CBackupArchive::WriteVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink)
{
    if (IsBusy())
        return RefuseBusy(volumePath);
    // Cleared up front, so the text is also empty when an exception bypasses Took.
    m_strError.clear();
    return Took(m_writer.WriteVolume(volumePath, baseDir, sink), m_writer.GetErrorText());
}

HRESULT CBackupArchive::VerifyVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                                     const CVerifyPass::RecordObserver& onRecord)
{
    if (IsBusy())
        return RefuseBusy(volumePath);
    m_strError.clear();
    return Took(m_verifyPass.Verify(volumePath, baseDir, sink, onRecord), m_verifyPass.GetErrorText());
}

HRESULT CBackupArchive::ReadVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink)
{
    if (IsBusy())
        return RefuseBusy(volumePath);
    m_strError.clear();
    return Took(m_reader.ReadVolume(volumePath, baseDir, sink), m_reader.GetErrorText());
}

bool CBackupArchive::AbandonRestoredFile()
{
    return !IsBusy() && m_reader.AbandonRestoredFile();
}

bool CBackupArchive::SetAbsolutePathsUnderBase(bool under)
{
    return !IsBusy() && m_reader.SetAbsolutePathsUnderBase(under);
}

bool CBackupArchive::SetPieceFilter(CArchiveReader::PieceFilter filter)
{
    return !IsBusy() && m_reader.SetPieceFilter(std::move(filter));
}

// Uses no member, so unlike the volume calls it needs no busy check.
HRESULT CBackupArchive::ReadHeader(const std::string& volumePath, VOLUME_HEADER& header)
{
    return ReadVolumeHeader(volumePath, header);
}

HRESULT CBackupArchive::ReadSourceDir(const std::string& volumePath, std::string& sourceDir)
{
    return ReadVolumeSourceDir(volumePath, sourceDir);
}

HRESULT CBackupArchive::ReadSetId(const std::string& volumePath, std::uint32_t& setId)
{
    return ReadVolumeSetId(volumePath, setId);
}
