/*
 * Refreshes a backup copy, telling a missing source from a failed copy.
 */
#include "pages/backup_copy.h"

#include "platform/file_system.h"

#include <cerrno>

BackupCopy UpdateBackupCopy(const std::string& source, const std::string& target)
{
    if (platform::CopyFile(source, target, false))
        return BackupCopy::Made;
    if (errno != ENOENT || platform::GetFileAttributes(source) != INVALID_FILE_ATTRIBUTES)
        return BackupCopy::Failed;
    // A target that was already absent counts as removed.
    if (!platform::DeleteFile(target) && errno != ENOENT)
        return BackupCopy::Failed;
    return BackupCopy::NoSource;
}
