// The group "バックアップデータ" of the backup destination page, the
// restore source page and the change-media dialog: the drive list (1001) and,
// right of it, the volume-name label (1011) with the path of the volume file
// that goes to or comes from the selected drive.
#pragma once

#include <string>

class MountWatcher;
class QComboBox;
class QLabel;
class QWidget;

struct DriveGroup {
    QComboBox* list;
    QLabel* volumeName;
    MountWatcher* mounts;  // tells when the list must follow the media (RefreshDriveList)
};

constexpr int kVolumeNameId = 1011;

// Adds the group at x, y (dialog units of the parent's font), 210 x 37 units.
DriveGroup AddDriveGroup(QWidget& parent, int x, int y);

// Sets the label to root, prefix and the file name of volume ("E:\BKUP_001.KVA");
// empty when no drive is selected (root empty).
void ShowVolumePath(QLabel& label, const std::string& root, const std::string& prefix, int volume);
