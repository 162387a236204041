/*
 * Passes a change of the mount table on as mountsChanged; without a valid descriptor it never
 * emits the signal.
 */
#include "pages/mount_watcher.h"

#include <QSocketNotifier>

MountWatcher::MountWatcher(QObject* parent) : QObject(parent)
{
    if (m_watch.Descriptor() < 0)
        return;
    auto* notifier = new QSocketNotifier(m_watch.Descriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        if (m_watch.Changed())
            emit mountsChanged();
    });
}
