// kvbackup extract: restores a set into a folder (files that lay outside the
// backed-up folder go back to their recorded place).
#include "archive/backup_archive.h"
#include "backupset/set_reader.h"
#include "cli/cli_support.h"
#include "cli/commands.h"

#include <filesystem>
#include <iostream>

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
        m_progress.Show("restoring " + path);
        return SinkAnswer::Go;
    }
    SinkAnswer OnFileProgress(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
    SinkAnswer OnFileDone(int, const std::string&, std::uint64_t) override { return SinkAnswer::Go; }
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
    ProgressLine m_progress;
};

}  // namespace

int RunExtract(const std::vector<std::string>& args)
{
    std::string target;
    std::vector<std::string> media;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--to" && i + 1 < args.size())
            target = args[++i];
        else
            media.push_back(args[i]);
    }
    if (target.empty() || media.empty()) {
        PrintError("usage: kvbackup extract --to TARGET_DIR MEDIUM_DIR...");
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
    ExtractSink sink;
    int volume = 0;
    const SetResult result =
        ReadSet(archive, baseDir, &sink, volume, [&](int number, std::string& path, std::string& why) {
            VOLUME_HEADER header;
            return FindVolume(folders, number, archive.GetSetId(), path, header, why);
        });
    bool ok = result.Complete();
    if (!ok && !result.text.empty())
        PrintError(result.text);
    if (sink.failures() > 0)
        ok = false;
    std::cout << (ok ? "the backup set was restored\n" : "the backup set was not restored completely\n");
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
