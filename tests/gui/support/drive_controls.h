// Reads and works the drive list (1001) and the volume-name label (1011) of
// the backup destination page, the restore source page and the change-media
// dialog, as the user sees and uses them.
#pragma once

#include <QString>

class QWidget;

namespace guitest {

// The entries, e.g. "A: C: *E:" with the selected one marked by '*'; "(item
// data wrong)" when an entry does not hold its upper-case letter.
QString DriveEntries(const QWidget& window);
// The volume-name label's text.
QString VolumeName(const QWidget& window);
// Chooses the entry with that text with the arrow keys, as the user does
// (each step is a selection the window hears of). False when it is not
// listed.
bool ChooseDrive(QWidget& window, const QString& entry);

}  // namespace guitest
