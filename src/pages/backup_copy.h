// The copies in the Backup folder that a backup takes instead of the files
// the Korvale application keeps open.
#pragma once

#include <string>

enum class BackupCopy {
    Made,      // target is a whole copy of source
    NoSource,  // source does not exist, and neither does target any more
    Failed,    // target is as it was
};

// Replaces target whole with a copy of source, or removes target when there
// is no source, so that an older copy is never taken for the current file.
BackupCopy UpdateBackupCopy(const std::string& source, const std::string& target);
