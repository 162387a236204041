// The verify pass: a written volume read back from its medium, every piece's
// CRC checked and reported, nothing compared with the source files.
#pragma once

#include "archive/archive_sink.h"
#include "archive/part_state.h"
#include "archive/record_check.h"
#include "archive/volume_format.h"

#include <cstdint>
#include <functional>
#include <string>

class CVerifyPass {
public:
    enum class State {
        Ready,
        Verifying,  // a volume is being read back
    };
    State GetState() const { return m_state; }

    // Sees each record as it is read, before its data.
    using RecordObserver = std::function<void(std::uint32_t index, const FILE_RECORD& record)>;
    // Reads the volume back; paths are shown joined to baseDir (ending in
    // '\') where they are relative. kLastVolume for a volume that passed,
    // kStopped when a sink call said stop, kVolumeOpenFailed or
    // kBadSignature; kCallOutOfOrder while a volume is being verified. The
    // pieces are checked in the order of the set, which goes on from the
    // volume verified before. I/O failures are raised as
    // platform::FileException.
    HRESULT Verify(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                   const RecordObserver& onRecord = {});

    // What went wrong in the last Verify that failed, naming the file.
    const std::string& GetErrorText() const { return m_error.GetText(); }

private:
    HRESULT VerifyPieces(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink,
                         const RecordObserver& onRecord);

    State m_state = State::Ready;
    CArchiveError m_error;
    CRecordCheck m_check;
};
