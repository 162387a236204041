#include "platform/file_info.h"

#include "platform/dos_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FILETIME ToFileTime(const statx_timestamp& t)
{
    return TimespecToFileTime(t.tv_sec, long(t.tv_nsec));
}

bool Earlier(const statx_timestamp& a, const statx_timestamp& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Whether this process may read the file: the mode answers the usual cases
// at no cost; where it seems to refuse, the system is asked, which knows the
// groups, access lists and privileges. The program never changes its user:
// asked once, the user spares a system call per file of a long inventory.
bool MayRead(const std::string& hostPath, const struct statx& stx)
{
    static const uid_t user = ::geteuid();
    const bool granted =
        user == 0 || (stx.stx_uid == user ? (stx.stx_mode & S_IRUSR) != 0
                                          : (stx.stx_mode & (S_IRGRP | S_IROTH)) == (S_IRGRP | S_IROTH));
    return granted || ::faccessat(AT_FDCWD, hostPath.c_str(), R_OK, AT_EACCESS) == 0;
}

}  // namespace

bool ReadFileInfo(const std::string& hostPath, FileInfo& info, bool storedAttributes)
{
    struct statx stx;
    if (::statx(AT_FDCWD, hostPath.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return false;
    const mode_t mode = stx.stx_mode;
    info.attributes = storedAttributes ? DosAttributes(hostPath, mode) : ModeAttributes(mode);
    info.regular = S_ISREG(mode);
    info.readable = info.regular && MayRead(hostPath, stx);
    info.size = info.regular ? stx.stx_size : 0;
    // Without a birth time, the earliest time the file is known to have had.
    const statx_timestamp& created = (stx.stx_mask & STATX_BTIME)
                                         ? stx.stx_btime
                                         : (Earlier(stx.stx_ctime, stx.stx_mtime) ? stx.stx_ctime : stx.stx_mtime);
    info.creation = ToFileTime(created);
    info.lastAccess = ToFileTime(stx.stx_atime);
    info.lastWrite = ToFileTime(stx.stx_mtime);
    return true;
}

}  // namespace platform
