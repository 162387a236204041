/*
 * Turns a one-line declaration into drives of a test folder and builds the host path of a drive's
 * folder.
 */
#include "support/drive_set.h"

#include <QStringList>

#include <stdexcept>
#include <string>

namespace guitest {

void DeclareDrives(testsupport::TestDir& dir, const QString& drives)
{
    for (const QString& drive : drives.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, so "G::nomedium" gives "G", "" and "nomedium" and the flag
        // stays third.
        const QStringList parts = drive.split(QLatin1Char(':'));
        if (parts.size() < 2 || parts[0].size() != 1)
            throw std::invalid_argument("bad drive declaration " + drive.toStdString());
        testsupport::DriveDecl decl;
        decl.type = parts[1].toStdString();
        const QString flag = parts.size() > 2 ? parts[2] : QString();
        decl.absent = flag == QLatin1String("nomedium");
        decl.readOnly = flag == QLatin1String("readonly");
        bool isNumber = false;
        // An empty or worded flag leaves isNumber false and the capacity at its DriveDecl default;
        // "4096" sets 4096.
        const qulonglong capacity = flag.toULongLong(&isNumber);
        if (isNumber)
            decl.capacity = capacity;
        else if (!flag.isEmpty() && !decl.absent && !decl.readOnly)
            throw std::invalid_argument("bad drive declaration " + drive.toStdString());
        // Drives ahead of a bad entry are already added when it throws.
        dir.AddDrive(parts[0].front().toLatin1(), decl);
    }
}

std::filesystem::path DriveFolder(const testsupport::TestDir& dir, char letter)
{
    return dir.Root() / (std::string("drive_") + letter);
}

}  // namespace guitest
