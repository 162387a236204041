// Tells the drive lists that the mounts have changed, as soon as the kernel
// flags its mount table, so that an open list follows media that are
// inserted, removed or swapped without anything polling the disks.
#pragma once

#include "platform/mount_table.h"

#include <QObject>

class MountWatcher : public QObject {
    Q_OBJECT

public:
    explicit MountWatcher(QObject* parent);

signals:
    void mountsChanged();

private:
    platform::MountTableWatch m_watch;
};
