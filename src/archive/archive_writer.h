// Writes the volumes of a backup set from its list, one volume per call, and
// hands each volume to the verify pass before it is reported done.
#pragma once

#include "archive/archive_sink.h"
#include "archive/backup_list.h"
#include "archive/part_state.h"
#include "archive/verify_pass.h"
#include "archive/volume_format.h"
#include "archive/write_behind.h"
#include "platform/file.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchiveWriter {
public:
    enum class State {
        Ready,
        Writing,  // a volume is being written, its verify pass included
    };
    State GetState() const { return m_state; }

    // Writes volumes of list, verified by verifyPass.
    CArchiveWriter(CBackupList& list, CVerifyPass& verifyPass) : m_list(list), m_verifyPass(verifyPass) {}

    // Writes the next volume of the list's set to volumePath, storing paths
    // relative to baseDir (ending in '\') where they lie under it, puts it on
    // the medium and verifies it. kMoreVolumes, kLastVolume, kStopped or a
    // failure code; I/O failures are raised as platform::FileException.
    // kCallOutOfOrder while a volume is being written, and once the list's
    // set has ended (its last volume written, or a volume stopped or failed)
    // until the list is reset.
    HRESULT WriteVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink);

    // The volume file the last WriteVolume made: which file it is (no file's
    // identity when it made none), so that only that file is ever deleted
    // for it, and whether it passed its verify pass (a complete volume of
    // the set, never to be deleted).
    struct WrittenVolume {
        platform::FileIdentity identity;
        std::uint32_t setId = 0;
        std::uint16_t index = 0;
        std::uint64_t bytes = 0;  // the file's length as the run left it
        bool verified = false;
    };
    const WrittenVolume& GetWrittenVolume() const { return m_writtenVolume; }

    // Whether a volume file named fileName, of header and length bytes, is
    // one that this run wrote and verified for the set being written, under
    // the name of its number: a medium of an earlier volume put in again.
    // Another run's volume is not, whatever its set identifier.
    bool IsVolumeOfThisSet(const std::string& fileName, const VOLUME_HEADER& header, std::uint64_t bytes) const;

    // What went wrong in the last WriteVolume that failed, naming the file.
    const std::string& GetErrorText() const { return m_error.GetText(); }

private:
    // The volume being written and what it holds so far.
    struct Volume;
    // WriteVolume once the volume file is made and begun in the list.
    HRESULT WriteBegun(Volume& volume, IArchiveSink* sink);
    // Writes the pieces from the list's next entry on, until the list ends
    // or a sink call answers other than Go. False when a source file cannot
    // be opened.
    bool WritePieces(Volume& volume, IArchiveSink* sink);
    // Writes entry index as the volume's next piece, or leaves it when the
    // sink refuses it.
    bool WritePiece(Volume& volume, std::uint32_t index, IArchiveSink* sink);
    // Copies size bytes of source into the volume, reporting progress and
    // putting what the volume file holds on its medium as it grows; their
    // CRC is left in crc. Go, or Stop when the sink says stop.
    SinkAnswer CopyData(Volume& volume, platform::File& source, std::uint32_t size, int index, IArchiveSink* sink,
                        std::uint32_t& crc);
    // Tells the sink the bytes of the volume's pieces on the medium.
    static WriteBehind::Report OnMediumReport(const Volume& volume, IArchiveSink* sink);
    // Puts the header on the volume, with what the pieces written give it.
    void WriteHeader(Volume& volume);
    // Notes the length of the volume file, open, as the run leaves it.
    void NoteLength(Volume& volume);

    State m_state = State::Ready;
    CBackupList& m_list;
    CVerifyPass& m_verifyPass;
    CArchiveError m_error;
    WrittenVolume m_writtenVolume;
    // The lengths of the verified volumes of the set being written, by index.
    std::vector<std::uint64_t> m_verifiedSizes;
};
