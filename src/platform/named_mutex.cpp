#include "platform/named_mutex.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The fallback directory lies in a folder everyone may write to: it is used
// only when it is a real directory of this user that nobody else can write.
bool MakePrivateDir(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        errno = EPERM;
        return false;
    }
    return true;
}

// $XDG_RUNTIME_DIR, or null when it is unset or relative (the XDG base
// directory rules ignore a relative path).
const char* XdgRuntimeDir()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && dir[0] == '/' ? dir : nullptr;
}

bool IsValidName(const std::string& name)
{
    return !name.empty() && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

std::string RuntimeDir()
{
    const char* dir = XdgRuntimeDir();
    return dir ? dir : "/tmp/korvale-" + std::to_string(getuid());
}

std::string NamedMutexFile(const std::string& name)
{
    return RuntimeDir() + "/" + name + ".lock";
}

NamedMutex::~NamedMutex()
{
    Close();
}

NamedMutex::Result NamedMutex::Create(const std::string& name)
{
    Close();
    if (!IsValidName(name)) {
        errno = EINVAL;
        return Result::Failed;
    }
    if (!XdgRuntimeDir() && !MakePrivateDir(RuntimeDir()))
        return Result::Failed;
    // Close-on-exec: a program started from here (the browser) must not keep
    // the lock alive after this one ends.
    const int fd = open(NamedMutexFile(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return error == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
    }
    m_fd = fd;
    return Result::Created;
}

void NamedMutex::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

}  // namespace platform
