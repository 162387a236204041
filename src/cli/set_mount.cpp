// Answers the kernel's file system requests from a set index and its data. ServeSet builds the
// session, mounts it and runs the loop that calls the handlers, which reach the index and data
// through the Served that the session carries as user data. Inode numbers are computed from node
// numbers, so no table of inodes or lookup counts is kept. The loop handles one request at a time,
// which lets the handlers share one buffer. A signal just marks the session as ended; ServeSet
// then unmounts and cleans up.
#define FUSE_USE_VERSION 35
#include "cli/set_mount.h"

#include "cli/cli_support.h"
#include "cli/commands.h"
#include "platform/file_system.h"

#include <fuse_lowlevel.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cli {
namespace {

// The set never changes while it is mounted: the kernel may keep what it
// was told for as long as it likes.
constexpr double kForever = 1e9;

// What the handlers share: one object on ServeSet's stack, which outlives the session that points
// to it. The buffer holds the reply to a folder or file read and is reused by the next, so its
// contents count only until that reply is sent.
struct Served {
    CSetIndex& index;
    CSetData& data;
    uid_t uid;
    gid_t gid;
    std::vector<char> buffer;
};

Served& Of(fuse_req_t request)
{
    return *static_cast<Served*>(fuse_req_userdata(request));
}

// Inode 1 is the root: node n is inode n + 1.
fuse_ino_t InodeOf(std::uint32_t node)
{
    return fuse_ino_t(node) + FUSE_ROOT_ID;
}

// Inverse of InodeOf: inode 1 gives node 0, the root of the index.
std::uint32_t NodeOf(fuse_ino_t inode)
{
    return std::uint32_t(inode - FUSE_ROOT_ID);
}

timespec TimeOf(const FILETIME& time)
{
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    platform::FileTimeToTimespec(time, seconds, nanoseconds);
    return timespec{time_t(seconds), nanoseconds};
}

// The kernel checks access by these mode bits, since the mount has default_permissions, and the
// user who mounts owns everything. 0644 shows a file as writable by its owner, yet the read-only
// mount and Open refuse writing.
struct stat StatOf(const Served& served, std::uint32_t node)
{
    const SetNode& of = served.index.Node(node);
    struct stat st {};
    st.st_ino = InodeOf(node);
    st.st_uid = served.uid;
    st.st_gid = served.gid;
    if (of.IsFolder()) {
        st.st_mode = S_IFDIR | 0555;
        st.st_nlink = 2;
    } else {
        st.st_mode = S_IFREG | ((of.attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644);
        st.st_nlink = 1;
        st.st_size = off_t(of.size);
        // Counted in units of 512 bytes, rounded up, whatever st_blksize says: 513 bytes give 2.
        st.st_blocks = blkcnt_t((of.size + 511) / 512);
    }
    st.st_blksize = 65536;
    st.st_mtim = TimeOf(of.lastWrite);
    st.st_atim = TimeOf(of.lastAccess);
    st.st_ctim = st.st_mtim;
    return st;
}

fuse_entry_param EntryOf(const Served& served, std::uint32_t node)
{
    fuse_entry_param entry{};
    entry.ino = InodeOf(node);
    entry.attr = StatOf(served, node);
    entry.attr_timeout = kForever;
    entry.entry_timeout = kForever;
    return entry;
}

// Every entry of a folder comes with its attributes: a walk of the tree
// asks for no entry on its own.
void Init(void*, fuse_conn_info* connection)
{
    connection->want &= ~unsigned(FUSE_CAP_READDIRPLUS_AUTO);
}

// Folders need not be opened (nor released): the kernel stops asking after
// this answer, which halves what a walk of the tree asks.
void OpenDir(fuse_req_t request, fuse_ino_t, fuse_file_info*)
{
    fuse_reply_err(request, ENOSYS);
}

void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name)
{
    const Served& served = Of(request);
    const std::uint32_t node = served.index.Lookup(NodeOf(parent), name);
    if (node == CSetIndex::kNone) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    const fuse_entry_param entry = EntryOf(served, node);
    fuse_reply_entry(request, &entry);
}

void GetAttr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*)
{
    const struct stat st = StatOf(Of(request), NodeOf(inode));
    fuse_reply_attr(request, &st, kForever);
}

// Entries 0 and 1 are "." and ".."; entry 2 + i is child i.
void ReadFolder(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, bool plus)
{
    Served& served = Of(request);
    const std::uint32_t folder = NodeOf(inode);
    const SetNode& node = served.index.Node(folder);
    if (!node.IsFolder()) {
        fuse_reply_err(request, ENOTDIR);
        return;
    }
    served.buffer.resize(size);
    std::size_t used = 0;
    // The offset is the number of the entry to go on with: 0 at first, later the next value stored
    // with the last entry the kernel took. Past the last child nothing is added, and the empty
    // reply tells the kernel that the folder ends.
    for (auto entry = std::uint64_t(offset); entry < node.count + 2u; ++entry) {
        const std::uint32_t shown = entry == 0   ? folder
                                    : entry == 1 ? node.parent
                                                 : node.first + std::uint32_t(entry - 2);
        const std::string name = entry == 0   ? "."
                                 : entry == 1 ? ".."
                                              : std::string(served.index.Name(served.index.Node(shown)));
        char* at = served.buffer.data() + used;
        const off_t next = off_t(entry + 1);
        std::size_t length;
        if (plus) {
            const fuse_entry_param param = EntryOf(served, shown);
            length = fuse_add_direntry_plus(request, at, size - used, name.c_str(), &param, next);
        } else {
            const struct stat st = StatOf(served, shown);
            length = fuse_add_direntry(request, at, size - used, name.c_str(), &st, next);
        }
        // libfuse returns the length an entry needs even when it does not fit, and then writes
        // nothing. The entry is left for the next call, which starts at its offset.
        if (length > size - used)
            break;
        used += length;
    }
    fuse_reply_buf(request, served.buffer.data(), used);
}

void ReadDir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*)
{
    ReadFolder(request, inode, size, offset, false);
}

void ReadDirPlus(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*)
{
    ReadFolder(request, inode, size, offset, true);
}

void Open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info)
{
    Served& served = Of(request);
    const std::uint32_t node = NodeOf(inode);
    if (served.index.Node(node).IsFolder()) {
        fuse_reply_err(request, EISDIR);
        return;
    }
    if ((info->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(request, EROFS);
        return;
    }
    // Pages cached by an earlier open stay good, as the contents do not change while mounted.
    info->keep_cache = 1;
    // Reads of a file with pieces missing fail exactly where they begin,
    // not where the kernel's read-ahead first touches them.
    info->direct_io = served.data.HasEveryPiece(node) ? 0 : 1;
    fuse_reply_open(request, info);
}

void Read(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*)
{
    Served& served = Of(request);
    served.buffer.resize(size);
    const long got = served.data.Read(NodeOf(inode), std::uint64_t(offset), std::uint32_t(size), served.buffer.data());
    // A negative result is a negated errno, which fuse_reply_err wants positive.
    if (got < 0)
        fuse_reply_err(request, int(-got));
    else
        fuse_reply_buf(request, served.buffer.data(), std::size_t(got));
}

void StatFs(fuse_req_t request, fuse_ino_t)
{
    const CSetIndex& index = Of(request).index;
    struct statvfs st {};
    st.f_bsize = 4096;
    st.f_frsize = 4096;
    st.f_files = index.NodeCount();
    st.f_namemax = 255;
    fuse_reply_statfs(request, &st);
}

// The session a signal ends, and the signal.
fuse_session* g_session = nullptr;
// A signal handler may write this type; ServeSet reads it once the loop has ended.
volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int signal)
{
    g_signal = signal;
    if (g_session)
        fuse_session_exit(g_session);
}

// The handlers are set without SA_RESTART: the read on /dev/fuse returns at
// the signal and the loop sees that it has to end.
void CatchSignals(bool catching)
{
    struct sigaction action {};
    action.sa_handler = catching ? OnSignal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace

int ServeSet(CSetIndex& index, CSetData& data, const std::string& mountPoint, bool background,
             const std::function<void()>& mounted)
{
    fuse_lowlevel_ops ops{};
    ops.init = Init;
    ops.lookup = Lookup;
    ops.getattr = GetAttr;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.readdirplus = ReadDirPlus;
    ops.open = Open;
    ops.read = Read;
    ops.statfs = StatFs;
    Served served{index, data, getuid(), getgid(), {}};
    // The first word stands for the program name, as in argv of main. The strings must live as
    // long as argv, which points into them.
    std::vector<std::string> words = {"kvbackup", "-o", "ro,default_permissions,fsname=kvbackup,subtype=kvbackup"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    fuse_args args = FUSE_ARGS_INIT(int(argv.size()), argv.data());
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &served);
    fuse_opt_free_args(&args);
    if (!session) {
        PrintError("cannot start the file system");
        return kExitFailed;
    }
    // Set before the handlers are installed and cleared after they are removed, so that OnSignal
    // never meets a destroyed session.
    g_session = session;
    CatchSignals(true);
    int status = kExitFailed;
    if (fuse_session_mount(session, mountPoint.c_str()) != 0) {
        PrintError(mountPoint + ": cannot be mounted on");
    } else {
        mounted();
        // A background run forks here: the calling process exits inside fuse_daemonize and the
        // child goes on to the loop, so whatever the caller does after ServeSet happens in the
        // child. If that fails, status stays kExitFailed and the mount is taken down.
        if (!background || fuse_daemonize(0) == 0) {
            fuse_session_loop(session);
            // SIGINT, number 2, gives 130; an unmount from outside leaves g_signal at 0 and gives
            // kExitOk.
            status = g_signal ? 128 + g_signal : kExitOk;
        }
        fuse_session_unmount(session);
    }
    CatchSignals(false);
    g_session = nullptr;
    fuse_session_destroy(session);
    return status;
}

}  // namespace cli
