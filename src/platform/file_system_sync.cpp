/*
 * Flushes the file systems that hold the given paths; a path that cannot be resolved or opened is
 * skipped without failing the call.
 */
#include "platform/file_system_sync.h"

#include "platform/drive_map.h"

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool SyncFileSystems(const std::vector<std::string>& paths)
{
    std::set<dev_t> done;
    bool ok = true;
    for (const std::string& path : paths) {
        std::string host;
        if (!ToHostPath(path, host))
            continue;
        const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // insert reports a device already seen, so two paths on one file system cost one syncfs.
        if (fstat(fd, &st) == 0 && done.insert(st.st_dev).second && syncfs(fd) != 0)
            ok = false;
        close(fd);
    }
    return ok;
}

}  // namespace platform
