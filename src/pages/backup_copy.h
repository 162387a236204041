// The copies in the Backup folder that a backup takes instead of the files
// the Korvale application keeps open.
#pragma once

#include <string>

enum class BackupCopy {
    Made,      // target is a whole copy of source
    NoSource,  // source does not exist; target is as it was
    Failed,    // target is as it was
};

// Replaces target whole with a copy of source.
BackupCopy UpdateBackupCopy(const std::string& source, const std::string& target);
