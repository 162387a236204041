#include "pages/drive_list.h"

#include "app/kv_backup_wiz.h"
#include "archive/volume_set.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/volume_info.h"

#include <QComboBox>

#include <cstdint>

namespace {

bool IsListed(DriveType type, CdRomDrives cdRom)
{
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR)
        return false;
    return type != DRIVE_CDROM || cdRom == CdRomDrives::Listed;
}

}  // namespace

void FillDriveList(QComboBox& list, CdRomDrives cdRom, const DrivePreselection& preselect)
{
    list.clear();
    int count = 0;
    int selected = -1;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string root = DriveRoot(letter);
        if (!IsListed(platform::GetDriveType(root), cdRom))
            continue;
        list.addItem(QString::fromLatin1(root.data(), 2));
        if (preselect(letter, count))
            selected = count;
        list.setItemData(count, int(letter));
        ++count;
    }
    // A combo box selects the first entry added to it by itself.
    list.setCurrentIndex(selected);
}

bool IsDriveCOrD(char letter, int)
{
    return letter == 'C' || letter == 'D';
}

std::string DriveRoot(char letter)
{
    return {letter, ':', '\\'};
}

std::string SelectedDriveRoot(const QComboBox& list)
{
    const int index = list.currentIndex();
    if (index < 0)
        return {};
    return DriveRoot(char(list.itemData(index).toInt() & 0xFF));
}

void SetSizingFromDrive(CKvBackupWiz& sheet, const std::string& root)
{
    const VolumeSizing sizing = SizingForDriveType(platform::GetDriveType(root));
    sheet.SetFreeMargin(sizing.dwFreeMargin);
    sheet.SetMaxVolumeSize(sizing.dwMaxVolumeSize);
}

FreeSpace MeasureFreeSpace(const std::string& path)
{
    std::uint64_t available = 0;
    if (!platform::GetDiskFreeSpaceEx(path, &available, nullptr, nullptr))
        return std::nullopt;
    return available;
}

bool CanWriteVolumes(const std::string& root)
{
    const std::string probe = VolumePath(root, 0);
    {
        platform::File file;
        if (!file.Open(probe, platform::File::Mode::OpenOrCreateWrite))
            return false;
    }
    platform::DeleteFile(probe);
    return true;
}

bool DeleteVolumeFile(const std::string& path)
{
    const DWORD attributes = platform::GetFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        platform::SetFileAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    return platform::DeleteFile(path);
}
