// Volume files as a restore may find them on a medium, read every way the
// program reads them: the record walk of kvbackup list, the verify pass, and
// a restore through the set reader, of the first volume alone and of the set,
// without a sink: every piece is taken, whatever fails.
//
// Input: the first volume file, optionally followed by kNextVolume and the
// second one. Beyond the sanitizers it checks that the volumes stay as they
// were and that nothing is written outside the drive restored to.
#include "work_folder.h"

#include "archive/backup_archive.h"
#include "archive/stored_path.h"
#include "archive/volume_scan.h"
#include "archive/volume_set.h"
#include "backupset/set_reader.h"
#include "platform/file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kNextVolume = "\n--KVFUZZ-NEXT-VOLUME--\n";
constexpr const char* kBaseDir = "C:\\Users\\fuzz\\Korvale\\";
const std::vector<std::string> kVolumeFiles = {"medium/BKUP_001.KVA", "medium/BKUP_002.KVA"};

fuzzing::WorkFolder& Work()
{
    // C: is restored to; the volumes lie on E:, a write-protected medium, so
    // a stored path that names E: must fail as it would on a CD.
    static fuzzing::WorkFolder work({{'C', "restore", false}, {'E', "medium", true}});
    return work;
}

void List(const std::string& volumePath)
{
    VOLUME_HEADER header;
    std::string problem;
    std::string shown;
    try {
        ScanVolume(
            volumePath, header,
            [&](std::uint32_t, const FILE_RECORD& record, std::uint64_t) {
                shown = stored_path::ToDisplay(stored_path::FieldText(record.szPath, sizeof record.szPath));
            },
            &problem);
    } catch (const platform::FileException&) {
        return;
    }
    shown = stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir));
}

// As kvbackup verify: each volume found valid after the one before, checked
// against the base directory of its header.
void Verify(const std::vector<std::string>& volumePaths)
{
    CBackupArchive archive;
    std::uint32_t setId = 0;
    for (std::uint32_t index = 0; index < volumePaths.size(); ++index) {
        VOLUME_HEADER header;
        if (CheckNextVolumeFile(volumePaths[index], setId, index, header) != kHeaderValid)
            return;
        setId = header.dwSetId;
        const std::string baseDir =
            stored_path::ToDisplay(stored_path::FieldText(header.szSourceDir, sizeof header.szSourceDir));
        try {
            archive.VerifyVolume(volumePaths[index], baseDir, nullptr);
        } catch (const platform::FileException&) {
            return;
        }
        if (header.bContinued != 1)
            return;
    }
}

void Restore(const std::vector<std::string>& volumePaths)
{
    CBackupArchive archive;
    int volume = 0;
    ReadSet(archive, kBaseDir, nullptr, volume, [&](int number, std::string& path, std::string& why) {
        if (number > int(volumePaths.size())) {
            why = "no such volume";
            return false;
        }
        path = volumePaths[std::size_t(number - 1)];
        return true;
    });
    std::string entry;
    archive.GetEntryPath(0, entry);
    archive.GetEntryPath(1, entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::WorkFolder& work = Work();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find(kNextVolume);
    std::vector<std::string_view> volumes{input.substr(0, split)};
    if (split != std::string_view::npos)
        volumes.push_back(input.substr(split + kNextVolume.size()));

    work.Empty("restore");
    work.Empty("medium");
    std::vector<std::string> volumePaths;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        fuzzing::WriteHostFile(work.Path(kVolumeFiles[i]), volumes[i]);
        volumePaths.push_back(VolumePath("E:\\", int(i + 1)));
    }

    for (const std::string& path : volumePaths)
        List(path);
    Verify(volumePaths);
    Restore({volumePaths.front()});
    if (volumePaths.size() > 1)
        Restore(volumePaths);

    work.CheckNothingElse({"restore"}, {"config/drives.ini", kVolumeFiles[0], kVolumeFiles[1]});
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (fuzzing::ReadHostFile(work.Path(kVolumeFiles[i])) != volumes[i])
            fuzzing::Violated("reading changed " + kVolumeFiles[i]);
    }
    return 0;
}
