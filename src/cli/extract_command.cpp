// kvbackup extract: restores a set into a folder. Files stored with an
// absolute path ("C:\Music\a.wma", from outside the backed-up folder) go
// under the folder too ("C\Music\a.wma"), or with --recorded-places back to
// their recorded place; each is named.
#include "archive/backup_archive.h"
#include "archive/stored_path.h"
#include "backupset/set_reader.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/volume_request.h"
#include "cli/include_patterns.h"
#include "cli/progress_meter.h"
#include "cli/set_bytes.h"
#include "cli/stop_signals.h"
#include "platform/case_rule.h"
#include "platform/drive_map.h"

#include <filesystem>
#include <optional>

namespace cli {
namespace {

// Names what was not restored and each file restored under the target
// although stored with an absolute path, and shows the progress over the
// whole set.
class ExtractSink final : public IArchiveSink {
public:
    ExtractSink(const CBackupArchive& archive, ProgressMode mode, std::optional<std::uint64_t> total)
        : m_archive(archive), m_progress(mode)
    {
        m_progress.Start(total);
    }
    int failures() const { return m_failures; }
    // The files whose last piece was restored.
    std::uint64_t restoredFiles() const { return m_restoredFiles; }

    // The piece of storedPath is read next; skipped bytes of it are read past
    // unwritten.
    void PieceComing(const std::string& storedPath, std::uint64_t skipped)
    {
        // The piece filter in RunExtract calls this ahead of each piece. For a piece to be
        // restored skipped is 0, since OnFileDone or OnFileError adds its bytes later; counting
        // them here too would count them twice.
        m_current = storedPath;
        m_done += skipped;
        m_progress.Update(m_done, m_volumePath, m_current);
    }
    void Clear() { m_progress.Clear(); }

    SinkAnswer OnBeginVolume(int, const std::string& path, std::uint64_t) override
    {
        m_volumePath = path;
        // m_done follows the bytes of the volumes, so the header counts as well as the pieces with
        // their records.
        m_done += kHeaderSize;
        return SinkAnswer::Go;
    }
    SinkAnswer OnVolumeDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnArchiveDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnBeginFile(int, const std::string& path, std::uint64_t) override
    {
        // Kept for OnFileDone, which is given the stored path and not the place the file was
        // written to.
        m_outputPath = path;
        return GoOn();
    }
    SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t copied) override
    {
        m_progress.Update(m_done + copied, m_volumePath, m_current);
        return GoOn();
    }
    SinkAnswer OnFileDone(int, const std::string& storedPath, std::uint64_t bytes) override
    {
        // With full pieces of 10485760 bytes, a file of 25000000 has pieces of 10485760, 10485760
        // and 4028480 and is counted at the third. A file of exactly 10485760 ends in a full piece
        // and is counted only when a piece of another file is done.
        m_done += bytes;
        // A file ends with a piece shorter than a full one, or where another begins.
        if (storedPath != m_lastRestored && m_fullPieceLast)
            ++m_restoredFiles;
        m_lastRestored = storedPath;
        // bytes includes the record, so the size of a full piece is compared with its record
        // added.
        m_fullPieceLast = bytes >= kPieceSize + std::uint64_t(kRecordSize);
        if (!m_fullPieceLast)
            ++m_restoredFiles;
        // Once per file: its pieces follow one another.
        if (stored_path::IsAbsolute(storedPath) && storedPath != m_lastAbsolute) {
            m_lastAbsolute = storedPath;
            std::string hostPath;
            // Where the drive map gives no host path, the message shows the drive path instead.
            if (!platform::ToHostPath(m_outputPath, hostPath))
                hostPath = m_outputPath;
            m_progress.Clear();
            PrintError(storedPath + ": stored with an absolute path, restored as " + hostPath);
        }
        return GoOn();
    }
    SinkAnswer OnFileVerified(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t bytes) override
    {
        // A failed piece has been passed in the volume too, so it moves the progress on like a
        // restored one.
        m_done += bytes;
        ++m_failures;
        m_progress.Clear();
        PrintError(m_volumePath + ": piece " + std::to_string(index) + " could not be restored: " + path + ": " +
                   m_archive.GetFileErrorText());
        // The remaining pieces are still restored; RunExtract sees the failures afterwards and
        // answers with status 1.
        return SinkAnswer::Go;
    }

private:
    static SinkAnswer GoOn() { return StopAsked() ? SinkAnswer::Stop : SinkAnswer::Go; }

    const CBackupArchive& m_archive;
    int m_failures = 0;
    std::uint64_t m_done = 0;
    std::string m_volumePath;
    std::string m_outputPath;
    std::string m_current;
    std::string m_lastAbsolute;
    // Stored path of the last piece restored; with m_fullPieceLast it tells whether that file is
    // still waiting to be counted.
    std::string m_lastRestored;
    std::uint64_t m_restoredFiles = 0;
    bool m_fullPieceLast = false;
    ProgressMeter m_progress;
};

}  // namespace

const char kExtractUsage[] =
    "kvbackup extract [--recorded-places] [--include PATTERN]... [--next-medium-command CMD]\n"
    "                 [--progress | --quiet] --to TARGET_DIR MEDIUM_DIR...\n"
    "\n"
    "Restores a backup set, its volumes found in any of the folders, under\n"
    "TARGET_DIR. A file stored with an absolute path (C:\\Music\\a.wma) goes under\n"
    "TARGET_DIR too (TARGET_DIR/C/Music/a.wma) and is named. A volume none of the\n"
    "folders holds is asked for on the terminal, else through CMD.\n"
    "\n"
    "  --to TARGET_DIR    the folder to restore into (made when missing)\n"
    "  --recorded-places  put files stored with an absolute path back at their\n"
    "                     recorded place, through the drive map\n"
    "  --include PATTERN  restore only the files whose stored path PATTERN matches,\n"
    "                     or that lie in a folder it matches ('*' any run of\n"
    "                     characters, '?' one character, '/' or '\\' between\n"
    "                     folders; letter case by TARGET_DIR's drive); repeatable\n"
    "  --next-medium-command CMD\n"
    "                     without a terminal, run CMD for a volume not found; it\n"
    "                     may print the folder to look in\n"
    "  --progress         show the progress line also when stderr is no terminal\n"
    "  --quiet            show no progress line\n";

// Prepares the target and the source folders, then lets ReadSet pull the volumes one by one
// through a callback. The piece filter chooses what is written, ExtractSink counts and names what
// happened, and the exit status is 0 only if the set was read to its end, no piece failed and
// every pattern matched something.
int RunExtract(const std::vector<std::string>& args)
{
    CommandLine line("extract", kExtractUsage);
    std::string target;
    bool recordedPlaces = false;
    std::vector<std::string> included;
    line.Value("--to", [&](const std::string& folder) {
        target = folder;
        // An empty folder is refused here during parsing; the test after Parse therefore only
        // catches a missing --to.
        return folder.empty() ? std::optional<std::string>("--to needs a folder") : std::nullopt;
    });
    line.Flag("--recorded-places", recordedPlaces);
    TakeIncludePatterns(line, included);
    std::string nextMediumCommand;
    TakeNextMediumCommand(line, nextMediumCommand);
    ProgressMode mode = ProgressMode::Terminal;
    line.Progress(mode);
    std::vector<std::string> media;
    if (const std::optional<int> exit = line.Parse(args, media))
        return *exit;
    if (target.empty())
        return line.UsageError("missing --to TARGET_DIR");
    if (media.empty())
        return line.UsageError("missing MEDIUM_DIR");
    CatchStopSignals();
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, DriveFolder fails next and
    // gives the reason.
    std::filesystem::create_directories(target, ec);
    std::string baseDir, error;
    if (!DriveFolder(target, baseDir, error)) {
        PrintError(error);
        return kExitFailed;
    }
    std::vector<std::string> folders;
    if (!DriveFolders(media, folders))
        return kExitFailed;

    CBackupArchive archive;
    // The option is the opposite of the archive's setting: without --recorded-places, absolute
    // paths are kept under the target.
    archive.SetAbsolutePathsUnderBase(!recordedPlaces);
    // The total covers the volumes the folders hold at this moment, before any further medium is
    // asked for.
    ExtractSink sink(archive, mode, SetBytesFound(folders));
    IncludePatterns patterns(included);
    // Asked once, of the target's drive, so all patterns and pieces are compared by the same rule.
    const bool ignoreCase = platform::FileSystemIgnoresCase(baseDir);
    archive.SetPieceFilter([&](const FILE_RECORD& record, const std::string& storedPath) {
        const bool asked = patterns.Asks(storedPath, ignoreCase);
        // The sum is made in 64 bits, so a large dwSize cannot wrap. By the usage text of create a
        // record has 304 bytes, so a piece of 1000 that is not asked for moves the progress by
        // 1304.
        sink.PieceComing(storedPath, asked ? 0 : record.dwSize + std::uint64_t(kRecordSize));
        return asked;
    });
    NextMedium next(nextMediumCommand);
    // Takes the progress line away before a question appears on the terminal.
    next.BeforeAsking([&sink] { sink.Clear(); });
    // Path of the volume accepted last, empty before the first. It changes only on success, so a
    // failed search leaves it in place.
    std::string previous;
    int volume = 0;
    const SetResult result =
        ReadSet(archive, baseDir, &sink, volume, [&](int number, std::string& path, std::string& why) {
            VOLUME_HEADER header;
            if (!FindOrAskForVolume(folders, number, archive.GetReadSetId(), previous, baseDir, next, path, header,
                                    why))
                return false;
            previous = path;
            return true;
        });
    sink.Clear();
    // Tested before the result, since an interrupted read is no failure of the set. This return
    // also leaves out the report on unmatched patterns, which a partial read cannot judge.
    if (StopAsked()) {
        PrintError("stopped by " + StopSignalName() + "; " + Counted(sink.restoredFiles(), "file") +
                   " restored, the rest not");
        PrintLine("the backup set was not restored completely");
        return ExitStatusAfterStop();
    }
    bool ok = result.Complete();
    if (!ok && !result.text.empty())
        PrintError(result.text);
    // A set can be read to its end and still have pieces that were not restored, so both are
    // needed for success.
    if (sink.failures() > 0)
        ok = false;
    // Only a set read to its end tells that a pattern matched nothing.
    for (const std::string& pattern : result.Complete() ? patterns.Unmatched() : std::vector<std::string>()) {
        // The pattern is quoted as the user typed it, and the exit status becomes 1 so that a
        // mistyped pattern does not pass for a full success.
        PrintError("--include '" + pattern + "' matched no file");
        ok = false;
    }
    PrintLine(ok ? "the backup set was restored" : "the backup set was not restored completely");
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
