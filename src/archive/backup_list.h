// The list of a backup: one entry per piece of each file added, in order,
// the size of the whole set, and how far the set written from it has come.
// Files are added while the list is open; its first volume begins the set,
// and from then on the list stays as it is until Reset.
#pragma once

#include "archive/lookup_pipeline.h"
#include "archive/named_files.h"
#include "archive/piece_list.h"
#include "archive/prepared_file.h"
#include "archive/volume_format.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CBackupList {
public:
    enum class State {
        Open,     // files may be added; the next volume begins a set
        Adding,   // AddFiles is looking files up
        Writing,  // a volume of the set is being written
        InSet,    // between two volumes of the set
        Ended,    // the set's last volume was written, or the set was given up
    };
    State GetState() const { return m_state; }

    // Empties the list; the next volume begins a new set. False, changing
    // nothing, while files are added or a volume is written.
    bool Reset();

    // Appends the pieces of the file at path (drive form, UTF-8). False for a
    // missing file or a directory; false, with the reason in *message, for a
    // file this process may not read or whose path code page 932 cannot
    // hold in 259 bytes. A file of 2 GiB or more is left out with
    // true, and *message says so: a message always means a file left out.
    // False, without a message, unless the list is open.
    bool AddFile(const std::string& path, std::string* message = nullptr);
    // AddFile for each path in order, looking the files up on two threads;
    // the messages of files left out are appended to leftOut. False, adding
    // nothing, unless the list is open.
    bool AddFiles(const std::vector<std::string>& paths, std::vector<std::string>& leftOut);
    // AddFiles for the paths that nameFiles names: the files already named
    // are looked up on a second thread while nameFiles goes on. With
    // ignoresCase, a file named again in the same call (NamedFiles) is
    // passed over.
    bool AddFiles(const NameFiles& nameFiles, std::vector<std::string>& leftOut,
                  const NamedFiles::IgnoresCase& ignoresCase = {});

    std::uint64_t GetTotalSize() const { return m_nTotalBytes; }
    std::uint32_t GetEntryCount() const { return m_pieces.Size(); }
    // The largest piece of the list with its record, the least a volume must
    // hold; 0 for an empty list.
    std::uint64_t GetLargestPieceBytes() const { return m_nLargestPieceBytes; }
    std::uint32_t GetSetId() const { return m_dwSetId; }

    // The writer's side. Whether a volume may begin: the list is open (the
    // volume begins a set) or between two volumes of its set.
    bool MayBeginVolume() const { return m_state == State::Open || m_state == State::InSet; }
    // Begins the next volume, when MayBeginVolume: a set begun draws its
    // identifier and starts from the first entry. Returns the volume's index
    // in the set.
    std::uint16_t BeginVolume();
    // Ends the volume begun: the set goes on with the next volume, or it has
    // ended (its last volume written, or given up).
    void EndVolume(bool goesOn);
    // The entry to be written next.
    std::uint32_t GetNextEntry() const { return m_nNextEntry; }
    const ListedPiece& GetEntry(std::uint32_t index) const { return m_pieces[index]; }
    // The entry as a record: szPath holds the full source path.
    FILE_RECORD GetRecord(std::uint32_t index) const { return m_pieces.Record(index); }
    std::string_view GetSourcePath(std::uint32_t index) const { return m_pieces.Path(index); }
    // Gives attributes to the file whose first piece is entry first: to that
    // entry and to the pieces that follow it.
    void SetFileAttributes(std::uint32_t first, DWORD attributes) { m_pieces.SetFileAttributes(first, attributes); }
    // The next entry's writing has begun: its piece counts as done.
    void PieceBegun(std::uint64_t bytes) { m_nDoneBytes += bytes; }
    // The next entry is written whole.
    void PieceWritten() { ++m_nNextEntry; }
    // The bytes of the pieces whose writing has begun in this set.
    std::uint64_t GetDoneBytes() const { return m_nDoneBytes; }

private:
    bool Append(std::string_view path, const PreparedFile& prepared, std::string* message);

    State m_state = State::Open;
    PieceList m_pieces;
    std::uint64_t m_nTotalBytes = kHeaderSize;
    std::uint64_t m_nLargestPieceBytes = 0;
    std::uint32_t m_dwSetId = 0;
    std::uint32_t m_nVolumeIndex = 0;
    std::uint32_t m_nNextEntry = 0;
    std::uint64_t m_nDoneBytes = 0;
};
