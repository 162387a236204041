// kvbackup create: packs a folder into a verified backup set.
#include "archive/backup_archive.h"
#include "archive/volume_set.h"
#include "backupset/set_writer.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/progress_meter.h"
#include "cli/stop_signals.h"
#include "cli/volume_media.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace cli {
namespace {

// One full piece and its record, 10485760 + 304 = 10486064 bytes by the usage text; RunCreate
// refuses a smaller --volume-size.
constexpr std::uint64_t kSmallestVolumeSize = kPieceSize + kRecordSize;

// Ends a volume where its media decide, has them ready for the next one,
// and shows progress.
class CreateSink final : public IArchiveSink {
public:
    CreateSink(VolumeMedia& media, std::string baseDir, ProgressMode mode)
        : m_media(media), m_baseDir(std::move(baseDir)), m_progress(mode)
    {}

    bool damaged() const { return m_damaged; }
    // Stopped between volumes: those written are whole and verified.
    bool incomplete() const { return m_incomplete; }
    // The volumes written and verified.
    int verified() const { return m_verified; }
    void Start(std::uint64_t total) { m_progress.Start(total); }
    void Clear() { m_progress.Clear(); }

    SinkAnswer OnBeginVolume(int, const std::string& path, std::uint64_t) override
    {
        m_volumePath = path;
        m_media.BeginVolume();
        return SinkAnswer::Go;
    }
    SinkAnswer OnVolumeDone(int, const std::string&, std::uint64_t) override
    {
        // Finished runs first, so a whole volume is reported and counted even when a stop was
        // asked meanwhile. The stop is then seen before anyone is asked for another medium.
        if (Finished() == SinkAnswer::Stop || StopAsked())
            return SinkAnswer::Stop;
        if (!m_media.ReadyFor(m_volume + 1, VolumePath("", m_volume + 1))) {
            m_incomplete = true;
            return SinkAnswer::Stop;
        }
        // Raised only once the media are ready, so m_volume stays the number of the last volume
        // begun when the next medium is refused.
        ++m_volume;
        return SinkAnswer::Go;
    }
    SinkAnswer OnArchiveDone(int, const std::string&, std::uint64_t) override
    {
        // The last volume is reported like the others, but no next medium is asked for. The medium
        // is released whatever the answer, also after a damaged piece.
        const SinkAnswer answer = Finished();
        m_media.Release();
        return answer;
    }
    SinkAnswer OnBeginFile(int, const std::string& path, std::uint64_t bytes) override
    {
        if (StopAsked())
            return SinkAnswer::Stop;
        // Asked before the piece is written, so a piece that no longer fits begins the next
        // volume. m_current and the progress line stay as they were until a piece is let through.
        if (m_media.EndsBefore(bytes))
            return SinkAnswer::NextVolume;
        m_current = RelativeTo(path);
        m_progress.Update(m_done, m_volumePath, m_current);
        return SinkAnswer::Go;
    }
    SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t copied) override
    {
        // copied counts within the current piece, so it is added for display only: with 300 bytes
        // done and 50 copied the line shows 350. OnFileDone adds the whole piece to m_done.
        m_progress.Update(m_done + copied, m_volumePath, m_current);
        return GoOn();
    }
    SinkAnswer OnFileDone(int, const std::string&, std::uint64_t bytes) override
    {
        // The media keep the size of the volume from these calls, which EndsBefore and VolumeBytes
        // rely on. A stop asked during this call is left to the next callback that polls for it.
        m_media.PieceWritten(bytes);
        m_done += bytes;
        m_records++;
        return SinkAnswer::Go;
    }
    SinkAnswer OnFileVerified(int, const std::string& path, std::uint64_t) override
    {
        // Reading back leaves m_done alone: the total counts each piece once, for its writing.
        m_progress.Update(m_done, m_volumePath, "verifying " + RelativeTo(path));
        return GoOn();
    }
    SinkAnswer OnBytesOnMedium(std::uint64_t) override { return GoOn(); }
    SinkAnswer OnBytesVerified(std::uint64_t) override { return GoOn(); }
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t) override
    {
        m_progress.Clear();
        PrintError(m_volumePath + ": piece " + std::to_string(index) + " (" + path + ") does not match its CRC");
        // Go lets the check continue, so that each damaged piece of the volume is named; Finished
        // turns the flag into a stop at the volume's end.
        m_damaged = true;
        return SinkAnswer::Go;
    }

private:
    static SinkAnswer GoOn() { return StopAsked() ? SinkAnswer::Stop : SinkAnswer::Go; }
    std::string RelativeTo(const std::string& path) const
    {
        // The base ends in '\', so "C:\Music\" is cut from "C:\Music\x\a.wma" to leave "x\a.wma",
        // while "C:\Music2\a.wma" stays whole. The comparison heeds letter case.
        return path.starts_with(m_baseDir) ? path.substr(m_baseDir.size()) : path;
    }
    // Closes the account of one volume for OnVolumeDone and OnArchiveDone. A damaged volume gets
    // no "verified" line and is not counted in m_verified.
    SinkAnswer Finished()
    {
        m_progress.Clear();
        if (m_damaged)
            return SinkAnswer::Stop;
        PrintLine(m_volumePath + ": " + Counted(m_records, "piece") + ", " +
                  std::to_string(m_media.VolumeBytes() + kHeaderSize) + " bytes, verified");
        ++m_verified;
        // The piece count starts again for each volume, whereas m_done runs on over the whole set.
        m_records = 0;
        return SinkAnswer::Go;
    }

    VolumeMedia& m_media;
    std::string m_baseDir;
    int m_volume = 1;
    int m_verified = 0;
    bool m_incomplete = false;
    // Bytes of the pieces finished so far in all volumes, shown against the total given to Start.
    std::uint64_t m_done = 0;
    std::uint32_t m_records = 0;
    std::string m_volumePath;
    std::string m_current;
    bool m_damaged = false;
    ProgressMeter m_progress;
};

// Takes plain decimal digits only. "100M" fails because parsing stops before the end, "-1" and an
// empty text because no number begins there, and a number past 64 bits by its error code. value
// may have been changed even when the answer is false, as by "100M".
bool ParseSize(const std::string& text, std::uint64_t& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Names every file under the host folder hostDir, which is drive folder
// driveDir, in the order of their paths relative to the source, so that a
// set is the same for the same tree: each folder is listed and sorted by
// itself, a folder's name sorting as if followed by '/', as it is in the
// paths of its files. Only the folders being walked are held in memory.
void NameTreeFiles(const fs::path& hostDir, const std::string& driveDir, bool& ok,
                   const std::function<void(const std::string&)>& add)
{
    struct Found {
        std::string key;  // the name, with '/' after a folder's
        fs::file_type type;
    };
    std::vector<Found> found;
    std::error_code ec;
    // An error in opening or advancing leaves ec set and ends the loop; it is reported once below,
    // and the entries found before it are still stored.
    for (fs::directory_iterator it(hostDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // The type the folder listing gave, links not followed: no lookup per file.
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec)
            break;
        std::string name = it->path().filename().string();
        // Symbolic links end up here as well, since their own type is looked at, so the walk
        // cannot run in a circle through them. Clearing ok makes the exit status 1 while the rest
        // is still backed up.
        if (type != fs::file_type::regular && type != fs::file_type::directory) {
            PrintError(it->path().string() + ": left out, not a regular file");
            ok = false;
            continue;
        }
        // Drive paths separate folders with '\', so a file named "a\b" would be taken for a file b
        // in a folder a.
        if (name.find('\\') != std::string::npos) {
            PrintError(it->path().string() + ": left out, a backslash in a name cannot be stored");
            ok = false;
            continue;
        }
        // The added '/' decides the order: file "a.txt" comes before folder "a/" because '.'
        // (0x2E) is less than '/' (0x2F), while a bare "a" would come first.
        if (type == fs::file_type::directory)
            name += '/';
        found.push_back(Found{std::move(name), type});
    }
    if (ec) {
        PrintError(hostDir.string() + ": " + ec.message());
        ok = false;
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
    for (const Found& entry : found) {
        if (entry.type == fs::file_type::directory) {
            // The '/' served only for sorting and is taken off again. The folder iterator is gone
            // by now, so open folders do not pile up with the depth of the tree.
            const std::string name = entry.key.substr(0, entry.key.size() - 1);
            NameTreeFiles(hostDir / name, driveDir + name + '\\', ok, add);
        } else {
            add(driveDir + entry.key);
        }
    }
}

}  // namespace

const char kCreateUsage[] =
    "kvbackup create [--volume-size BYTES] [--next-medium-command CMD] [--progress | --quiet]\n"
    "                SOURCE_DIR MEDIUM_DIR\n"
    "\n"
    "Stores every file under SOURCE_DIR in a backup set in MEDIUM_DIR, which must\n"
    "hold no volumes yet, and reads each volume back to check it. On a removable\n"
    "medium a volume also ends where the medium is full; the medium is released\n"
    "and the next one asked for on the terminal, else given by CMD.\n"
    "\n"
    "  --volume-size BYTES  end a volume before it grows past BYTES (default\n"
    "                       524288000, on a removable medium 2147483647; at\n"
    "                       least 10485760 + 304)\n"
    "  --next-medium-command CMD\n"
    "                       without a terminal, run CMD for the next medium: it\n"
    "                       gets KVBACKUP_VOLUME, KVBACKUP_VOLUME_NAME and\n"
    "                       KVBACKUP_MEDIUM, and may print the folder to go on in\n"
    "  --progress           show the progress line also when stderr is no terminal\n"
    "  --quiet              show no progress line\n";

// Checks the arguments and both folders, names the files, then lets WriteSet write the volumes
// with CreateSink steering it. The file list must be complete before the media and the progress
// are set up, because they need its largest piece and its total size.
int RunCreate(const std::vector<std::string>& args)
{
    CommandLine line("create", kCreateUsage);
    std::optional<std::uint64_t> volumeSize;
    line.Value("--volume-size", [&](const std::string& value) -> std::optional<std::string> {
        std::uint64_t size = 0;
        if (!ParseSize(value, size))
            return "--volume-size needs a number of bytes, not '" + value + "'";
        if (size < kSmallestVolumeSize)
            return "--volume-size must be at least " + std::to_string(kSmallestVolumeSize) +
                   " bytes, the size of one full piece with its record";
        // Stays empty without the option, which leaves the limit to VolumeMedia; given twice, the
        // last value counts.
        volumeSize = size;
        return std::nullopt;
    });
    std::string nextMediumCommand;
    TakeNextMediumCommand(line, nextMediumCommand);
    ProgressMode mode = ProgressMode::Terminal;
    line.Progress(mode);
    std::vector<std::string> folders;
    if (const std::optional<int> exit = line.Parse(args, folders))
        return *exit;
    if (folders.size() < 2)
        return line.UsageError(folders.empty() ? "missing SOURCE_DIR and MEDIUM_DIR" : "missing MEDIUM_DIR");
    if (folders.size() > 2)
        return line.UsageError("unexpected argument '" + folders[2] + "'");
    CatchStopSignals();
    std::string baseDir, medium, error;
    if (!DriveFolder(folders[0], baseDir, error) || !DriveFolder(folders[1], medium, error)) {
        PrintError(error);
        return kExitFailed;
    }
    // Refused before anything is written, so that volumes of two sets never mix in one folder
    // through this command.
    if (!platform::FindFiles(VolumePattern(medium)).empty()) {
        PrintError(folders[1] + " already holds backup volumes; remove them or choose another folder");
        return kExitFailed;
    }

    // Records files left out, by the walk or by the archive. The set is written all the same, but
    // the exit status is then 1 even if every volume is complete.
    bool ok = true;
    CBackupArchive archive;
    std::vector<std::string> leftOut;
    archive.AddFiles(
        [&](const std::function<void(const std::string&)>& add) { NameTreeFiles(folders[0], baseDir, ok, add); },
        leftOut);
    for (const std::string& message : leftOut)
        PrintError(message);
    if (!leftOut.empty())
        ok = false;

    NextMedium next(nextMediumCommand);
    VolumeMedia media(medium, baseDir, volumeSize, next,
                      [&archive](const std::string& fileName, const VOLUME_HEADER& header, std::uint64_t bytes) {
                          return archive.IsVolumeOfThisSet(fileName, header, bytes);
                      });
    if (!media.CanHoldEachPiece(archive.GetLargestPieceBytes()))
        return kExitFailed;
    CreateSink sink(media, baseDir, mode);
    sink.Start(archive.GetTotalSize());
    std::string volumePath;
    int volume = 0;
    // The path is made when a volume is due, not beforehand, because the media may have moved to
    // another folder by then. volumePath keeps the latest one for the messages below.
    const SetResult result = WriteSet(archive, baseDir, &sink, volume, [&](int number) {
        volumePath = VolumePath(media.Folder(), number);
        return volumePath;
    });
    sink.Clear();
    if (result.Complete())
        return ok ? kExitOk : kExitFailed;
    // A stop asked by signal is named in place of the result's own text, which would otherwise
    // describe the interruption as a failure.
    if (StopAsked())
        PrintError("stopped by " + StopSignalName());
    else if (!result.text.empty())
        PrintError(result.text);
    // Either the unfinished volume was removed, or one that has an identity but was not verified
    // is still there and is named. A default identity prints nothing.
    if (!result.removedVolume.empty())
        PrintError(result.removedVolume + " was not complete and was removed");
    else if (!archive.GetWrittenVolume().verified && archive.GetWrittenVolume().identity != platform::FileIdentity{})
        PrintError(volumePath + " is not complete and could not be removed");
    if (StopAsked() || sink.incomplete())
        PrintError("the set is not complete: " + Counted(std::uint64_t(sink.verified()), "volume") +
                   " written and verified, the rest not written");
    else
        PrintError("backup failed");
    // After a signal the status comes from the stop handling, not from kExitFailed.
    return StopAsked() ? ExitStatusAfterStop() : kExitFailed;
}

}  // namespace cli
