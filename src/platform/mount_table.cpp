/*
 * Reads the kernel's mount list into plain entries, answers questions about paths from them, and
 * watches the list for changes. The lookups compare text, so a path has to be spelled as the mount
 * table spells it, which is what RealPathOf is for.
 */
#include "platform/mount_table.h"

#include "platform/eintr.h"
#include "platform/host_path.h"

#include <libmount/libmount.h>
#include <poll.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

}  // namespace

std::vector<MountEntry> ReadMountTable()
{
    std::vector<MountEntry> mounts;
    const std::unique_ptr<libmnt_table, decltype(&mnt_unref_table)> table(
        mnt_new_table_from_file("/proc/self/mountinfo"), mnt_unref_table);
    const std::unique_ptr<libmnt_iter, decltype(&mnt_free_iter)> iter(mnt_new_iter(MNT_ITER_FORWARD), mnt_free_iter);
    if (!table || !iter)
        return mounts;
    // fs and its strings belong to the table, which is released on return, so each entry takes
    // copies.
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        MountEntry entry;
        entry.device = OrEmpty(mnt_fs_get_source(fs));
        entry.mountPoint = OrEmpty(mnt_fs_get_target(fs));
        entry.fsType = OrEmpty(mnt_fs_get_fstype(fs));
        entry.id = mnt_fs_get_id(fs);
        entry.parentId = mnt_fs_get_parent_id(fs);
        entry.deviceNumber = mnt_fs_get_devno(fs);
        if (const char* root = mnt_fs_get_root(fs))
            entry.root = root;
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : mounts) {
        // Mount points that hold the same path are all leading parts of it, so the longest is the
        // closest. With "/", "/media" and a second "/media", the path "/media/x" gets the last
        // one, because an equal length replaces the earlier find.
        if (HostPathHolds(entry.mountPoint, path) && (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

std::string RealPathOf(const std::string& folder)
{
    char real[PATH_MAX];
    return ::realpath(folder.c_str(), real) ? std::string(real) : folder;
}

bool IsMountedOn(const std::vector<MountEntry>& mounts, const std::string& path)
{
    for (const MountEntry& entry : mounts) {
        if (entry.mountPoint == path)
            return true;
    }
    return false;
}

MountTableWatch::MountTableWatch() : m_monitor(mnt_new_monitor())
{
    if (m_monitor && mnt_monitor_enable_kernel(m_monitor, 1) == 0)
        m_fd = mnt_monitor_get_fd(m_monitor);
}

MountTableWatch::~MountTableWatch()
{
    // The descriptor belongs to the monitor and goes with it, so m_fd is not closed separately and
    // must not be used after this.
    mnt_unref_monitor(m_monitor);
}

bool MountTableWatch::Changed()
{
    if (m_fd < 0)
        return true;
    pollfd watched{m_fd, POLLIN, 0};
    const int ready = RetryOnInterrupt([&] { return ::poll(&watched, 1, 0); });
    // A failed poll returns -1 and counts as a change too: in doubt the caller is told to look
    // again.
    bool changed = ready != 0;
    // Takes the flags of every change so far, so that the next question
    // waits for a new one.
    while (changed && mnt_monitor_next_change(m_monitor, nullptr, nullptr) == 0) {
    }
    // The first question takes the waiting flags as well, so a change made before it is not
    // reported a second time.
    const bool first = !m_asked;
    m_asked = true;
    return first || changed;
}

}  // namespace platform
