// Reads the volumes of a backup set one after another: checks each against
// the volumes read before it and restores its pieces. A piece that cannot be
// restored is reported through OnFileError and the volume goes on; a result
// code ends the volume.
#pragma once

#include "archive/archive_sink.h"
#include "archive/part_state.h"
#include "archive/record_check.h"
#include "archive/restore_placement.h"
#include "archive/volume_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CArchiveReader {
public:
    enum class State {
        Ready,    // no set is being read: the last one ended, or none began
        Reading,  // a volume is being read
        InSet,    // between two volumes of a set: from a volume read whole
                  // with more to follow until the set's last volume, a stop,
                  // a damaged volume or AbandonRestoredFile
    };
    State GetState() const { return m_state; }

    // Checks the volume against those read before it and restores its pieces
    // under baseDir (relative stored paths) or at their recorded place. A
    // file takes its name once its last piece has passed its CRC; one whose
    // last piece may follow on the next volume is kept aside until then, and
    // dropped when anything but kMoreVolumes is returned. A link, a folder or
    // anything but a regular file at a file's place or on the way to it
    // below baseDir, or a volume file beside volumePath at its place, makes
    // the piece a file error, and stays as it was. kCallOutOfOrder while a
    // volume is being read.
    HRESULT ReadVolume(const std::string& volumePath, const std::string& baseDir, IArchiveSink* sink);
    // Drops the data of a file whose remaining pieces will not be read (the
    // run ended between volumes): whatever was at its place stays, and the
    // reading of the set is over. False while a volume is being read.
    bool AbandonRestoredFile();
    // Whether ReadVolume writes a file with an absolute stored path
    // ("C:\...") under baseDir, in a folder named after its drive letter,
    // instead of at its recorded place. False, changing nothing, while a set
    // is being read.
    bool SetAbsolutePathsUnderBase(bool under);
    // Whether ReadVolume restores a piece, told its record and its stored
    // path (as ToDisplay shows it). A piece the filter refuses is read past
    // without being written or reported to the sink, and ends the file being
    // restored; its entry is marked unusable. An empty filter takes every
    // piece. False, changing nothing, while a set is being read.
    using PieceFilter = std::function<bool(const FILE_RECORD& record, const std::string& storedPath)>;
    bool SetPieceFilter(PieceFilter filter);

    // Whether ReadVolume put the file at path (as restored, e.g.
    // "C:\Korvale\Backup\CDInfo.db") in place, whole, since it read the
    // set's first volume.
    bool WasRestored(const std::string& path) const { return m_placement.WasRestored(path); }
    // The entries of the volume last read: one per piece, in the volume's
    // order, a piece not restored intact marked unusable.
    std::uint32_t GetEntryCount() const { return std::uint32_t(m_entries.size()); }
    // Stored path (UTF-8) of entry index; false when there is no such entry
    // or it was not restored intact.
    bool GetEntryPath(std::uint32_t index, std::string& path) const;
    // The set identifier of the last volume accepted.
    std::uint32_t GetSetId() const { return m_dwSetId; }

    // What went wrong in the last ReadVolume that failed, naming the file.
    const std::string& GetErrorText() const { return m_error.GetText(); }
    // Why the piece last reported through OnFileError was not restored:
    // "a folder is in the way", "damaged: ...", the system's reason, ...
    const std::string& GetFileErrorText() const { return m_fileError; }

private:
    // The volume being read.
    struct Pass;
    HRESULT ReadPieces(Pass& pass);
    // Checks the header against the volumes read before and takes it over.
    HRESULT AcceptHeader(Pass& pass);
    // Restores the piece of record index, whose record is checked.
    void RestorePiece(Pass& pass, std::uint32_t index, FILE_RECORD& record, PieceOrder::Fit fit);
    // Reads past the data of a piece that is not restored, keeping its
    // entry's place, marked unusable.
    void SkipPiece(Pass& pass, FILE_RECORD& record);
    // Opens the output of a piece: true when its data is to be written; else
    // m_fileError says why.
    bool OpenPiece(const Pass& pass, const FILE_RECORD& record, const std::string& outPath,
                   const std::string& storedPath, bool usable);
    // Why a file cannot be written at its place, from the errno value.
    static std::string WhyNotWritable(int error);
    // Copies the piece's data to its output, reporting progress; its CRC is
    // left in crc. Go, or Stop when the sink says stop.
    SinkAnswer CopyPiece(Pass& pass, const FILE_RECORD& record, int index, const std::string& storedPath,
                         std::uint32_t& crc);

    State m_state = State::Ready;
    CArchiveError m_error;
    std::string m_fileError;
    CRecordCheck m_check;
    CRestorePlacement m_placement;
    // One record per piece of the current volume, stored path.
    std::vector<FILE_RECORD> m_entries;
    std::uint32_t m_nVolumeIndex = 0;
    std::uint32_t m_dwSetId = 0;
    bool m_bAbsoluteUnderBase = false;
    PieceFilter m_filter;
};
