// kvbackup extract: restores a set into a folder. Files stored with an
// absolute path ("C:\Music\a.wma", from outside the backed-up folder) go
// under the folder too ("C\Music\a.wma"), or with --recorded-places back to
// their recorded place; each is named.
#include "archive/backup_archive.h"
#include "archive/stored_path.h"
#include "backupset/set_reader.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "cli/volume_request.h"
#include "platform/drive_map.h"

#include <filesystem>

namespace cli {
namespace {

class ExtractSink final : public IArchiveSink {
public:
    int failures() const { return m_failures; }

    SinkAnswer OnBeginVolume(int, const std::string& path, std::uint64_t) override
    {
        m_volumePath = path;
        return SinkAnswer::Go;
    }
    SinkAnswer OnVolumeDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnArchiveDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnBeginFile(int, const std::string& path, std::uint64_t) override
    {
        m_outputPath = path;
        m_progress.Show("restoring " + path);
        return SinkAnswer::Go;
    }
    SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileDone(int, const std::string& storedPath, std::uint64_t) override
    {
        // Once per file: its pieces follow one another.
        if (stored_path::IsAbsolute(storedPath) && storedPath != m_lastAbsolute) {
            m_lastAbsolute = storedPath;
            std::string hostPath;
            if (!platform::ToHostPath(m_outputPath, hostPath))
                hostPath = m_outputPath;
            m_progress.Clear();
            PrintError(storedPath + ": stored with an absolute path, restored as " + hostPath);
        }
        return SinkAnswer::Go;
    }
    SinkAnswer OnFileVerified(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileError(int index, const std::string& path, std::uint64_t) override
    {
        ++m_failures;
        m_progress.Clear();
        PrintError(m_volumePath + ": piece " + std::to_string(index) + " could not be restored: " + path);
        return SinkAnswer::Go;
    }

private:
    int m_failures = 0;
    std::string m_volumePath;
    std::string m_outputPath;
    std::string m_lastAbsolute;
    ProgressLine m_progress;
};

}  // namespace

int RunExtract(const std::vector<std::string>& args)
{
    std::string target;
    bool recordedPlaces = false;
    std::string nextMediumCommand;
    bool usage = true;
    std::vector<std::string> media;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--to" && i + 1 < args.size())
            target = args[++i];
        else if (args[i] == "--recorded-places")
            recordedPlaces = true;
        else if (args[i] == "--next-medium-command" && i + 1 < args.size() && !args[i + 1].empty())
            nextMediumCommand = args[++i];
        else if (args[i].starts_with("--"))
            usage = false;
        else
            media.push_back(args[i]);
    }
    if (!usage || target.empty() || media.empty()) {
        PrintError(
            "usage: kvbackup extract [--recorded-places] [--next-medium-command CMD] --to TARGET_DIR "
            "MEDIUM_DIR...");
        return kExitUsage;
    }
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    std::string baseDir, error;
    if (!DriveFolder(target, baseDir, error)) {
        PrintError(error);
        return kExitFailed;
    }
    std::vector<std::string> folders;
    for (const std::string& folder : media) {
        std::string drive;
        if (!DriveFolder(folder, drive, error)) {
            PrintError(error);
            return kExitFailed;
        }
        folders.push_back(drive);
    }

    CBackupArchive archive;
    archive.SetAbsolutePathsUnderBase(!recordedPlaces);
    ExtractSink sink;
    NextMedium next(nextMediumCommand);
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
    bool ok = result.Complete();
    if (!ok && !result.text.empty())
        PrintError(result.text);
    if (sink.failures() > 0)
        ok = false;
    PrintLine(ok ? "the backup set was restored" : "the backup set was not restored completely");
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
