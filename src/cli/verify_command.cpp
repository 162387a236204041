// kvbackup verify: reads a whole set and checks every piece, writing nothing.
#include "archive/backup_archive.h"
#include "archive/stored_path.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/volume_request.h"
#include "platform/file.h"

namespace cli {
namespace {

class VerifySink final : public IArchiveSink {
public:
    explicit VerifySink(std::string volumePath) : m_volumePath(std::move(volumePath)) {}
    int bad() const { return m_bad; }
    int pieces() const { return m_pieces; }

    SinkAnswer OnBeginVolume(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnVolumeDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnArchiveDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnBeginFile(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileVerified(int, const std::string& path, std::uint64_t) override
    {
        ++m_pieces;
        m_progress.Show("verifying " + path);
        return SinkAnswer::Go;
    }
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t) override
    {
        ++m_pieces;
        ++m_bad;
        m_progress.Clear();
        PrintError(m_volumePath + ": piece " + std::to_string(index) + " (" + path + ") is damaged: CRC mismatch");
        return SinkAnswer::Go;
    }

private:
    std::string m_volumePath;
    int m_bad = 0;
    int m_pieces = 0;
    ProgressLine m_progress;
};

// Counts the pieces whose stored paths an extract would refuse (see extract:
// absolute paths go under the target), naming each file once.
class RefusedPaths {
public:
    explicit RefusedPaths(std::string volumePath) : m_volumePath(std::move(volumePath)) {}
    int Count() const { return m_count; }

    void Check(std::uint32_t index, const FILE_RECORD& record)
    {
        bool usable = false;
        const std::string stored = stored_path::FieldText(record.szPath, sizeof record.szPath);
        stored_path::OutputPath(stored, "", true, usable);
        if (usable)
            return;
        ++m_count;
        if (stored == m_lastNamed)
            return;
        m_lastNamed = stored;
        PrintError(
            m_volumePath + ": piece " + std::to_string(index) + " (" + stored_path::ToDisplay(stored) +
            ") would not be restored: a restore refuses its path (not code page 932, or leaving the target folder)");
    }

private:
    std::string m_volumePath;
    int m_count = 0;
    std::string m_lastNamed;
};

}  // namespace

int RunVerify(const std::vector<std::string>& args)
{
    std::string nextMediumCommand;
    std::vector<std::string> media;
    if (!TakeNextMediumCommand(args, nextMediumCommand, media) || media.empty()) {
        PrintError("usage: kvbackup verify [--next-medium-command CMD] MEDIUM_DIR...");
        return kExitUsage;
    }
    std::vector<std::string> folders;
    for (const std::string& folder : media) {
        std::string drive, error;
        if (!DriveFolder(folder, drive, error)) {
            PrintError(error);
            return kExitFailed;
        }
        folders.push_back(drive);
    }

    bool damaged = false;
    int refused = 0;
    std::uint32_t setId = 0;
    CBackupArchive archive;
    NextMedium next(nextMediumCommand);
    std::string previous;
    for (int volume = 1;; ++volume) {
        std::string path, error;
        VOLUME_HEADER header;
        if (!FindOrAskForVolume(folders, volume, setId, previous, "", next, path, header, error)) {
            PrintError(error);
            return kExitFailed;
        }
        previous = path;
        setId = header.dwSetId;
        const std::string baseDir =
            stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir));
        VerifySink sink(path);
        RefusedPaths refusedPaths(path);
        HRESULT hr;
        try {
            hr = archive.VerifyVolume(path, baseDir, &sink, [&](std::uint32_t index, const FILE_RECORD& record) {
                refusedPaths.Check(index, record);
            });
        } catch (const platform::FileException& e) {
            PrintError(e.what());
            return kExitFailed;
        }
        const int refusedHere = refusedPaths.Count();
        refused += refusedHere;
        if (hr != kLastVolume) {
            PrintError(archive.GetErrorText());
            damaged = true;
        } else if (sink.bad() == 0 && refusedHere == 0) {
            PrintLine(path + ": " + Counted(std::uint64_t(sink.pieces()), "piece") + ", all intact");
        }
        damaged = damaged || sink.bad() != 0;
        if (sink.bad() != 0)
            PrintLine(path + ": " + std::to_string(sink.bad()) + " of " +
                      Counted(std::uint64_t(sink.pieces()), "piece") + " damaged");
        if (refusedHere != 0)
            PrintLine(path + ": " + std::to_string(refusedHere) + " of " +
                      Counted(std::uint64_t(sink.pieces()), "piece") + " would not be restored");
        if (header.bContinued != 1)
            break;
    }
    if (!damaged && refused == 0)
        PrintLine("the backup set is intact");
    else
        PrintLine(damaged ? "the backup set is damaged"
                          : "the backup set is intact, but a restore would refuse some of its paths");
    return damaged || refused != 0 ? kExitFailed : kExitOk;
}

}  // namespace cli
