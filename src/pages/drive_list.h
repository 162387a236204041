// The drive list of the backup destination page, the restore source page and
// the change-media dialog: a drop-down list (control 1001) with an entry
// "A:" .. "Z:" for each drive a place offers, in letter order, each holding
// its upper-case letter as item data; the sizing limits of a backup, which
// follow the type of the chosen drive; and the free-space measurement, write
// check and deletion of volume files that the pages and the runs share.
#pragma once

#include "backupset/medium_room.h"

#include <functional>
#include <string>

class CWizardContext;
class QComboBox;

constexpr int kDriveListId = 1001;

// Drives of an unknown type and letters without a drive are never listed;
// CD-ROM drives only where a backup is read.
enum class CdRomDrives { LeftOut, Listed };

// Whether the entry of letter, added as the entry at position, is selected as
// it is added. Where several are, the last of them stays selected.
using DrivePreselection = std::function<bool(char letter, int position)>;

// Empties list and adds the drives of the drive map, letter by letter. No
// entry is selected when the rule selects none.
void FillDriveList(QComboBox& list, CdRomDrives cdRom, const DrivePreselection& preselect);

// Fills list again for the drives there now, while it is shown. The selected
// drive stays selected where it is still listed; where it is gone, preselect
// decides, else a drive that was not listed before is selected. Returns
// whether the list is shown (and so was filled).
bool RefreshDriveList(QComboBox& list, CdRomDrives cdRom, const DrivePreselection& preselect);

// The preselection of the two pages: C: and D: are each selected as they are
// added, so D: wins when both are listed.
bool IsDriveCOrD(char letter, int position);

// "E:\" for 'E'.
std::string DriveRoot(char letter);
// The root of the selected entry, from the low 8 bits of its item data;
// empty when no entry is selected.
std::string SelectedDriveRoot(const QComboBox& list);

// Sets the sheet's m_dwFreeMargin and m_dwMaxVolumeSize for a backup on the
// drive of root (SizingForDriveType).
void SetSizingFromDrive(CWizardContext& context, const std::string& root);
