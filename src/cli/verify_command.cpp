// kvbackup verify: reads a whole set and checks every piece, writing nothing.
#include "archive/backup_archive.h"
#include "archive/stored_path.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/file.h"

#include <iostream>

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

}  // namespace

int RunVerify(const std::vector<std::string>& args)
{
    if (args.empty()) {
        PrintError("usage: kvbackup verify MEDIUM_DIR...");
        return kExitUsage;
    }
    std::vector<std::string> folders;
    for (const std::string& folder : args) {
        std::string drive, error;
        if (!DriveFolder(folder, drive, error)) {
            PrintError(error);
            return kExitFailed;
        }
        folders.push_back(drive);
    }

    bool ok = true;
    std::uint32_t setId = 0;
    CBackupArchive archive;
    for (int volume = 1;; ++volume) {
        std::string path, error;
        VOLUME_HEADER header;
        if (!FindVolume(folders, volume, setId, path, header, error)) {
            PrintError(error);
            return kExitFailed;
        }
        setId = header.dwSetId;
        const std::string baseDir =
            stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir));
        VerifySink sink(path);
        HRESULT hr;
        try {
            hr = archive.VerifyVolume(path, baseDir, &sink);
        } catch (const platform::FileException& e) {
            PrintError(e.what());
            return kExitFailed;
        }
        if (hr != kLastVolume) {
            PrintError(archive.GetErrorText());
            ok = false;
        } else if (sink.bad() == 0) {
            std::cout << path << ": " << sink.pieces() << " pieces, all intact\n";
        } else {
            ok = false;
        }
        if (sink.bad() != 0)
            std::cout << path << ": " << sink.bad() << " of " << sink.pieces() << " pieces damaged\n";
        if (header.bContinued != 1)
            break;
    }
    std::cout << (ok ? "the backup set is intact\n" : "the backup set is damaged\n");
    return ok ? kExitOk : kExitFailed;
}

}  // namespace cli
