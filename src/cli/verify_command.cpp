// kvbackup verify: reads a whole set and checks every piece, writing nothing.
#include "archive/backup_archive.h"
#include "archive/stored_path.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/volume_request.h"
#include "cli/progress_meter.h"
#include "cli/set_bytes.h"
#include "platform/file.h"

#include <optional>

namespace cli {
namespace {

// Counts and names the damaged pieces of each volume, and shows the
// progress over the whole set.
class VerifySink final : public IArchiveSink {
public:
    // The total covers the whole set, so the meter is started once here and not for each volume;
    // without a total the meter is started with none.
    VerifySink(ProgressMode mode, std::optional<std::uint64_t> total) : m_progress(mode) { m_progress.Start(total); }
    int bad() const { return m_bad; }
    int pieces() const { return m_pieces; }

    void BeginVolume(const std::string& volumePath)
    {
        // The two counts start afresh because they are reported for each volume. m_done is not
        // reset: it runs on over the set, and the header is added here since the piece events
        // below add only the bytes of pieces.
        m_volumePath = volumePath;
        m_bad = 0;
        m_pieces = 0;
        m_done += kHeaderSize;
    }
    // The piece of record is read next.
    void Reading(const FILE_RECORD& record)
    {
        // Kept in display form, because OnFileVerified draws the same path again once the piece
        // has been checked.
        m_current = stored_path::ToDisplay(stored_path::FieldText(record.szPath, sizeof record.szPath));
        m_progress.Update(m_done, m_volumePath, m_current);
    }
    void Clear() { m_progress.Clear(); }

    // Verify draws its progress from the records and from the two piece results further down, so
    // these events only answer that the run may go on.
    SinkAnswer OnBeginVolume(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnVolumeDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnArchiveDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnBeginFile(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileVerified(int, const std::string&, std::uint64_t bytes) override
    {
        ++m_pieces;
        m_done += bytes;
        m_progress.Update(m_done, m_volumePath, m_current);
        return SinkAnswer::Go;
    }
    // A damaged piece counts in both totals and its bytes still move the progress on, so the line
    // does not fall behind. The answer is Go, as for an intact piece, so that one damaged piece
    // does not ask for the pass to end.
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t bytes) override
    {
        ++m_pieces;
        ++m_bad;
        m_done += bytes;
        // The progress line has to go before the message is printed, or the two would share a line
        // on the terminal.
        m_progress.Clear();
        PrintError(m_volumePath + ": piece " + std::to_string(index) + " (" + path + ") is damaged: CRC mismatch");
        return SinkAnswer::Go;
    }

private:
    std::string m_volumePath;
    std::string m_current;
    int m_bad = 0;
    int m_pieces = 0;
    std::uint64_t m_done = 0;
    ProgressMeter m_progress;
};

// Counts the pieces whose stored paths an extract would refuse (see extract:
// absolute paths go under the target), naming each file once.
class RefusedPaths {
public:
    RefusedPaths(std::string volumePath, VerifySink& sink) : m_volumePath(std::move(volumePath)), m_sink(sink) {}
    int Count() const { return m_count; }

    // Counts each refused piece but names a path only when it differs from the last one named.
    // Three pieces in a row of one refused file give a count of 3 and one message. Only the last
    // name is kept, so the pieces of a file must follow one another for this to hold.
    void Check(std::uint32_t index, const FILE_RECORD& record)
    {
        bool usable = false;
        const std::string stored = stored_path::FieldText(record.szPath, sizeof record.szPath);
        // Only the usable flag matters here; the path that is built is dropped, and nothing is
        // written.
        stored_path::OutputPath(stored, "", true, usable);
        if (usable)
            return;
        ++m_count;
        if (stored == m_lastNamed)
            return;
        m_lastNamed = stored;
        m_sink.Clear();
        PrintError(
            m_volumePath + ": piece " + std::to_string(index) + " (" + stored_path::ToDisplay(stored) +
            ") would not be restored: a restore refuses its path (not code page 932, or leaving the target folder)");
    }

private:
    std::string m_volumePath;
    // Held by reference, because the progress line to clear belongs to the sink; the sink must
    // outlive this object.
    VerifySink& m_sink;
    int m_count = 0;
    std::string m_lastNamed;
};

}  // namespace

const char kVerifyUsage[] =
    "kvbackup verify [--next-medium-command CMD] [--progress | --quiet] MEDIUM_DIR...\n"
    "\n"
    "Reads a whole backup set, its volumes found in any of the folders, and\n"
    "checks every piece, writing nothing. A volume none of them holds is asked\n"
    "for on the terminal, else through CMD (as create runs it).\n"
    "\n"
    "  --next-medium-command CMD\n"
    "              without a terminal, run CMD for a volume not found; it may\n"
    "              print the folder to look in\n"
    "  --progress  show the progress line also when stderr is no terminal\n"
    "  --quiet     show no progress line\n";

// Verifies volume after volume until a header says that none follows, then prints one verdict for
// the set. Damage does not end the loop, so each later volume is still reported; a volume that
// cannot be found or read ends the run at once without a verdict.
int RunVerify(const std::vector<std::string>& args)
{
    CommandLine line("verify", kVerifyUsage);
    ProgressMode mode = ProgressMode::Terminal;
    line.Progress(mode);
    std::string nextMediumCommand;
    TakeNextMediumCommand(line, nextMediumCommand);
    std::vector<std::string> media;
    // A value here is an exit status: the command ends with it before any folder is looked at.
    if (const std::optional<int> exit = line.Parse(args, media))
        return *exit;
    if (media.empty())
        return line.UsageError("missing MEDIUM_DIR");
    std::vector<std::string> folders;
    if (!DriveFolders(media, folders))
        return kExitFailed;

    bool damaged = false;
    int refused = 0;
    // Takes the identifier of each volume found, so that the search for volume 2 and later is
    // bound to the set that volume 1 belongs to.
    std::uint32_t setId = 0;
    CBackupArchive archive;
    VerifySink sink(mode, SetBytesFound(folders));
    NextMedium next(nextMediumCommand);
    std::string previous;
    for (int volume = 1;; ++volume) {
        std::string path, error;
        VOLUME_HEADER header;
        // The line was cleared after the volume before.
        if (!FindOrAskForVolume(folders, volume, setId, previous, "", next, path, header, error)) {
            PrintError(error);
            return kExitFailed;
        }
        // Set only once the volume is found: the next search needs it to know which medium may be
        // released.
        previous = path;
        setId = header.dwSetId;
        const std::string baseDir =
            stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir));
        sink.BeginVolume(path);
        // Made anew for each volume, so Count() below is that volume's own number and a path
        // refused in the volume before is named again.
        RefusedPaths refusedPaths(path, sink);
        HRESULT hr;
        try {
            // The path check comes first, since its message clears the progress line; Reading then
            // draws the line again with the new piece.
            hr = archive.VerifyVolume(path, baseDir, &sink, [&](std::uint32_t index, const FILE_RECORD& record) {
                refusedPaths.Check(index, record);
                sink.Reading(record);
            });
        } catch (const platform::FileException& e) {
            sink.Clear();
            PrintError(e.what());
            return kExitFailed;
        }
        sink.Clear();
        const int refusedHere = refusedPaths.Count();
        refused += refusedHere;
        // A result other than kLastVolume marks the set as damaged even when no single piece was
        // reported bad. The "all intact" line needs all three: that result, no bad piece and no
        // refused path.
        if (hr != kLastVolume) {
            PrintError(archive.GetErrorText());
            damaged = true;
        } else if (sink.bad() == 0 && refusedHere == 0) {
            PrintLine(path + ": " + Counted(std::uint64_t(sink.pieces()), "piece") + ", all intact");
        }
        // Keeps damage found in an earlier volume: once true, it stays true for the rest of the
        // set.
        damaged = damaged || sink.bad() != 0;
        if (sink.bad() != 0)
            PrintLine(path + ": " + std::to_string(sink.bad()) + " of " +
                      Counted(std::uint64_t(sink.pieces()), "piece") + " damaged");
        if (refusedHere != 0)
            PrintLine(path + ": " + std::to_string(refusedHere) + " of " +
                      Counted(std::uint64_t(sink.pieces()), "piece") + " would not be restored");
        // The header of the volume just read decides whether another is looked for, not the result
        // of its check, so a damaged volume does not hide the ones after it.
        if (header.bContinued != 1)
            break;
    }
    // Damage outranks refused paths in the verdict. A set whose data is intact still ends with
    // kExitFailed when a path would be refused, because a restore would not bring back everything.
    if (!damaged && refused == 0)
        PrintLine("the backup set is intact");
    else
        PrintLine(damaged ? "the backup set is damaged"
                          : "the backup set is intact, but a restore would refuse some of its paths");
    return damaged || refused != 0 ? kExitFailed : kExitOk;
}

}  // namespace cli
