// kvbackup extract: restores a set into a folder (files that lay outside the
// backed-up folder go back to their recorded place).
#include "archive/backup_archive.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/file.h"
#include "platform/file_system_sync.h"

#include <filesystem>
#include <iostream>
#include <set>

namespace cli {
namespace {

class ExtractSink final : public IArchiveSink {
public:
    int failures() const { return m_failures; }
    const std::set<std::string>& folders() const { return m_folders; }

    int OnBeginVolume(int, const std::string& path, std::uint64_t) override
    {
        m_volumePath = path;
        return 1;
    }
    int OnVolumeDone(int, const std::string&, std::uint64_t) override { return 1; }
    int OnArchiveDone(int, const std::string&, std::uint64_t) override { return 1; }
    int OnBeginFile(int, const std::string& path, std::uint64_t) override
    {
        m_folders.insert(path.substr(0, path.find_last_of('\\') + 1));
        m_progress.Show("restoring " + path);
        return 1;
    }
    int OnFileProgress(int, const std::string&, std::uint64_t) override { return 1; }
    int OnFileDone(int, const std::string&, std::uint64_t) override { return 1; }
    int OnFileVerified(int, const std::string&, std::uint64_t) override { return 1; }
    int OnFileError(int index, const std::string& path, std::uint64_t) override
    {
        ++m_failures;
        m_progress.Clear();
        PrintError(m_volumePath + ": piece " + std::to_string(index) + " could not be restored: " + path);
        return 1;
    }

private:
    int m_failures = 0;
    std::string m_volumePath;
    std::set<std::string> m_folders;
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
    std::uint32_t setId = 0;
    bool ok = true;
    try {
        for (int volume = 1;; ++volume) {
            std::string path;
            VOLUME_HEADER header;
            if (!FindVolume(folders, volume, setId, path, header, error)) {
                PrintError(error);
                ok = false;
                break;
            }
            setId = header.dwSetId;
            const HRESULT hr = archive.ReadVolume(path, baseDir, &sink);
            if (hr == kMoreVolumes)
                continue;
            if (hr != kLastVolume) {
                PrintError(archive.GetErrorText());
                ok = false;
            }
            break;
        }
    } catch (const platform::FileException& e) {
        PrintError(e.what());
        ok = false;
    }
    const std::vector<std::string> written(sink.folders().begin(), sink.folders().end());
    if (!platform::SyncFileSystems(written)) {
        PrintError("the restored files could not all be flushed to their media");
        ok = false;
    }
    if (sink.failures() > 0)
        ok = false;
    std::cout << (ok ? "the backup set was restored\n" : "the backup set was not restored completely\n");
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
