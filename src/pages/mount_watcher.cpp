#include "pages/mount_watcher.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

// The kernel marks the open table as an exceptional condition (POLLPRI) at
// every mount and unmount; waiting for it clears the mark.
MountWatcher::MountWatcher(QObject* parent) : QObject(parent), m_fd(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC))
{
    if (m_fd < 0)
        return;
    auto* notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this, &MountWatcher::mountsChanged);
}

MountWatcher::~MountWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
