/*
 * Builds the drive group and writes the path shown in its label. AddDriveGroup leaves the list
 * empty and the label on a sample path, so the caller has to fill the list and then call
 * ShowVolumePath with the chosen root. List and label belong to the group and the group to the
 * parent, so the returned pointers to them last no longer than the parent.
 */
#include "pages/drive_group.h"

#include "archive/volume_set.h"
#include "pages/dialog_units.h"
#include "pages/drive_list_accessible.h"
#include "pages/drive_list.h"
#include "pages/mount_watcher.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>

namespace {

constexpr int kGroupWidth = 210;
constexpr int kGroupHeight = 37;
// The list and the label inside the group, in dialog units from its corner.
constexpr int kListX = 8;
constexpr int kListWidth = 30;
constexpr int kNameX = 48;
constexpr int kNameWidth = 144;
constexpr int kRowY = 14;
constexpr int kRowHeight = 14;

}  // namespace

DriveGroup AddDriveGroup(QWidget& parent, int x, int y)
{
    // Sizes follow the parent's font as it is now, so that font must be set before this call.
    const DialogUnits units(parent.font());
    auto* group = new QGroupBox(QCoreApplication::translate("DriveGroup", "バックアップデータ"), &parent);
    group->setGeometry(units.ToPixels(x, y, kGroupWidth, kGroupHeight));

    auto* list = new QComboBox(group);
    list->setObjectName(QString::number(kDriveListId));
    // Named by what it chooses, not by the letter it shows.
    NameByGroup(*list);
    list->setGeometry(units.ToPixels(kListX, kRowY, kListWidth, kRowHeight));

    auto* name = new QLabel(QStringLiteral("D:\\BKUP_001.KVA"), group);
    name->setObjectName(QString::number(kVolumeNameId));
    // Without this Qt may take a text that looks like rich text for markup.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name->setGeometry(units.ToPixels(kNameX, kRowY, kNameWidth, kRowHeight));
    return {list, name, new MountWatcher(group)};
}

void ShowVolumePath(QLabel& label, const std::string& root, const std::string& prefix, int volume)
{
    if (root.empty()) {
        label.clear();
        return;
    }
    label.setText(QString::fromStdString(VolumePath(root, volume, prefix)));
}
