/*
 * Runs a private system bus, udevd and udisksd, and gives them sticks to manage: image files
 * attached as loop devices. Start takes a machine-wide lock and brings the daemons up in that
 * order, as udisksd needs the other two; Stop removes the sticks while udisksd can still help,
 * then ends the daemons in reverse order and cleans up after them. AttachStick builds an image and
 * inserts it, while Detach gives up only the loop device, so that Reattach can insert the same
 * image again. A failing step leaves its reason in m_whyNot through Refuse, and Stop gathers in
 * m_left what it could not undo in the regular way.
 */
#include "support/disk_service_kit.h"

#include "support/child_process.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace testsupport {

namespace {

constexpr const char* kBusVariable = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr const char* kLockFile = "/run/korvale-disk-service-kit.lock";
constexpr const char* kUdevd = "/lib/systemd/systemd-udevd";
constexpr const char* kUdisksd = "/usr/libexec/udisks2/udisksd";
constexpr const char* kUdisksName = "org.freedesktop.UDisks2";
// TakeLock's message spells this time out as "120 s", so the two have to change together.
constexpr auto kLockWait = 120s;
// Also the limit for partition nodes to appear and for udisks to show a new file system.
constexpr auto kDaemonReady = 10s;
constexpr auto kEndWait = 5s;
constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kFirstSector = 2048;

// What the kit's daemons make where they run; each is removed at the end
// when it was not there at the start. /media before /media/root, so that
// the deeper one is removed first.
const char* const kDaemonPaths[] = {"/run/udev",  "/run/udisks2", "/var/lib/udisks2",
                                    "/run/mount", "/media",       "/media/root"};

// The system bus's policy: everyone may connect and call the bus itself,
// services punch holes for their names (udisks2's own file in system.d).
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <auth>EXTERNAL</auth>
  <listen>unix:path=@SOCKET@</listen>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
)";

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A file that cannot be opened gives "". BackingFile relies on this: a loop device without an
// image has no backing_file to read.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteText(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush brings a write error to light while it can still be returned; the destructor would
    // drop it.
    return bool(out.flush());
}

// A program on PATH, or "".
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        // An empty element of PATH would otherwise turn into a look in the root folder, as the
        // candidate would be "/" and the name.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// Polls until ready() or the deadline; false on the deadline.
template <typename Ready>
bool WaitFor(Ready ready, Clock::duration timeout)
{
    // The deadline is looked at only after ready() said no, so ready() runs at least once, and a
    // slow ready() can make the wait longer than timeout.
    const auto deadline = Clock::now() + timeout;
    while (!ready()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A socket file may exist before its daemon listens, so a real connection is tried.
bool SocketAccepts(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array that must also hold the ending zero. With its 108 bytes on Linux,
    // a path of 107 characters fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool accepted = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return accepted;
}

// One call on the bus at address; true when it was answered without an
// error. A boolean answer ("b") is put in *answer.
bool BusCall(const std::string& address, const char* destination, const std::string& object, const char* interface,
             const char* member, const char* types, const char* first, const char* second, int* answer = nullptr)
{
    sd_bus* bus = nullptr;
    // Each call has a connection of its own, built step by step until one step fails. Being a bus
    // client makes sd_bus_start say Hello, which a message bus demands before it passes on other
    // calls. The timeout is in microseconds, so 2 s.
    bool done = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
                sd_bus_set_method_call_timeout(bus, 2'000'000) >= 0;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (done) {
        // The call is variadic and reads as many arguments as types has letters, so "s" must come
        // with second null and "ss" with both strings.
        const int called = second ? sd_bus_call_method(bus, destination, object.c_str(), interface, member, &error,
                                                       &reply, types, first, second)
                                  : sd_bus_call_method(bus, destination, object.c_str(), interface, member, &error,
                                                       &reply, types, first);
        done = called >= 0 && (!answer || sd_bus_message_read(reply, "b", answer) >= 0);
    }
    // These take null as well, so one way out serves the calls that failed early too.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return done;
}

bool NameOnBus(const std::string& address, const char* name)
{
    // The bus answers without an error for a name nobody owns, so both the call's success and the
    // boolean count.
    int has = 0;
    return BusCall(address, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                   "s", name, nullptr, &has) &&
           has;
}

// Whether udisks shows a file system on the block device.
bool ServiceKnowsFileSystem(const std::string& address, const std::string& device)
{
    // /dev/loop3p1 becomes .../block_devices/loop3p1. The property itself is not read: Get fails
    // while the object lacks the Filesystem interface, and that is the whole test.
    const std::string object = "/org/freedesktop/UDisks2/block_devices/" + fs::path(device).filename().string();
    return BusCall(address, kUdisksName, object, "org.freedesktop.DBus.Properties", "Get", "ss",
                   "org.freedesktop.UDisks2.Filesystem", "MountPoints");
}

// "\040" in /proc/self/mountinfo is a space of the name.
std::string Unescaped(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // For "\040" the three digits are read as octal, 32, which is a space; i then skips them,
        // and the loop's own step passes the backslash. A backslash without a digit after it is
        // copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            text += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

struct MountLine {
    std::string point;
    std::string source;
};

std::vector<MountLine> ReadMounts()
{
    std::vector<MountLine> mounts;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        // A line looks like "36 25 7:3 / /media/root/A rw shared:1 - ext4 /dev/loop3 rw". The
        // number of fields before the "-" varies, so type and source are counted from the "-", and
        // the mount point is the fifth field from the start.
        while (fields >> field && field != "-")
            before.push_back(field);
        std::string type, source;
        fields >> type >> source;
        if (before.size() >= 5)
            mounts.push_back({Unescaped(before[4]), Unescaped(source)});
    }
    return mounts;
}

bool Holds(const fs::path& folder, const std::string& path)
{
    // The slash keeps neighbours apart: /media holds /media/root but not /media2.
    const std::string prefix = folder.string() + "/";
    return path == folder.string() || path.starts_with(prefix);
}

bool SomethingMountedIn(const fs::path& folder)
{
    const std::vector<MountLine> mounts = ReadMounts();
    return std::any_of(mounts.begin(), mounts.end(),
                       [&](const MountLine& mount) { return Holds(folder, mount.point); });
}

// /dev/loop3 leads to /sys/block/loop3/loop/backing_file. Partitions have no folder of their own
// in /sys/block, so this works for whole devices only.
std::string BackingFile(const std::string& device)
{
    return Trimmed(ReadText(fs::path("/sys/block") / fs::path(device).filename() / "loop" / "backing_file"));
}

}  // namespace

// The result of Stop is lost here; a test that wants to hear of leftovers calls Stop itself first,
// after which this call does nothing.
DiskServiceKit::~DiskServiceKit()
{
    Stop();
}

std::string DiskServiceKit::Partition(const std::string& device, int number)
{
    return device + "p" + std::to_string(number);
}

// The source must match exactly, so a whole device does not find the mounts of its partitions.
// With several mounts of one device the first listed wins.
std::string DiskServiceKit::MountPointOf(const std::string& device)
{
    for (const MountLine& mount : ReadMounts()) {
        if (mount.source == device)
            return mount.point;
    }
    return "";
}

bool DiskServiceKit::IsAttached(const std::string& device)
{
    return !BackingFile(device).empty();
}

// The result is false in every case, so that callers can write "return Refuse(...)" or "done ||
// Refuse(...)". A later reason replaces an earlier one.
bool DiskServiceKit::Refuse(const std::string& why)
{
    m_whyNot = why;
    return false;
}

void DiskServiceKit::Note(const std::string& what)
{
    m_left += (m_left.empty() ? "" : "; ") + what;
}

bool DiskServiceKit::Start()
{
    // The lock's descriptor doubles as the mark of a started kit: Stop too goes by it.
    if (m_lockFd >= 0)
        return Refuse("already started");
    if (::geteuid() != 0)
        return Refuse("not root: udev, udisks, loop devices and mounts need it");
    // What can be checked without changing the machine comes before the lock, so a refusal up to
    // there leaves nothing to undo.
    for (const char* daemon : {kUdevd, kUdisksd}) {
        if (::access(daemon, X_OK) != 0)
            return Refuse(std::string("no ") + daemon + " (packages udev and udisks2)");
    }
    for (const char* tool : {"dbus-daemon", "udevadm", "udisksctl", "mkfs.ext4", "sfdisk", "partx", "losetup"}) {
        if (FindProgram(tool).empty())
            return Refuse(std::string("no ") + tool + " on PATH");
    }
    if (!fs::exists("/dev/loop-control"))
        return Refuse("no loop devices here (/dev/loop-control)");
    if (!TakeLock())
        return false;
    const bool started = StartDaemons();
    if (!started) {
        // Stop calls Refuse itself when something is left over, which would hide why the start
        // failed.
        const std::string why = m_whyNot;
        Stop();
        m_whyNot = why;
    }
    return started;
}

bool DiskServiceKit::TakeLock()
{
    // One deadline for all rounds, however often the lock file is replaced meanwhile.
    const auto deadline = Clock::now() + kLockWait;
    for (;;) {
        // Close-on-exec matters: a flock belongs to the open file, and a daemon that inherited the
        // descriptor would keep the lock held after the kit let go.
        m_lockFd = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0)
            return Refuse(std::string("cannot open the lock ") + kLockFile + ": " + std::strerror(errno));
        // Asked without blocking and repeated, since a blocking flock would know no deadline.
        while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            if (Clock::now() > deadline) {
                ::close(m_lockFd);
                m_lockFd = -1;
                return Refuse(std::string("another disk service kit held ") + kLockFile + " for 120 s");
            }
            std::this_thread::sleep_for(100ms);
        }
        // The holder before removed the file it held: lock the one there now.
        struct stat held {};
        // Say A holds the file, B waits on it, and A unlinks it and lets go. B then locks a file
        // without a name while C can create and lock a new one, and both would go ahead. Equal
        // inode and device numbers show that the locked file is still the named one; otherwise the
        // loop opens the path again.
        struct stat named {};
        if (::fstat(m_lockFd, &held) == 0 && ::stat(kLockFile, &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return true;
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

// The name goes while the lock is still held. In the other order, the unlink could hit a file that
// the next holder had just locked.
void DiskServiceKit::ReleaseLock()
{
    if (m_lockFd < 0)
        return;
    ::unlink(kLockFile);
    ::close(m_lockFd);
    m_lockFd = -1;
}

bool DiskServiceKit::StartDaemons()
{
    std::string output;
    if (fs::exists("/run/udev/control") && RunTool({"udevadm", "control", "--ping", "--timeout=1"}, output))
        return Refuse("a udev daemon that is not the kit's runs on this machine");
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's in this same
    // string, which then becomes m_work.
    std::string folder = std::string(base && *base ? base : "/tmp") + "/kvdisks.XXXXXX";
    if (!::mkdtemp(folder.data()))
        return Refuse("cannot make a folder for the kit: " + std::string(std::strerror(errno)));
    m_work = folder;

    // A bind mount is what makes a loop device removable.
    const fs::path probe = m_work / "mount-probe";
    // Tried with a file bound onto itself before a daemon runs, so that a machine that forbids
    // mounts is refused at the start and not at the first removable stick.
    if (!WriteText(probe, "1\n") || ::mount(probe.c_str(), probe.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return Refuse("mount refused: " + std::string(std::strerror(errno)));
    ::umount2(probe.c_str(), 0);

    // Must come before the first daemon starts: a path noted here is deleted with its contents by
    // Stop, so what existed earlier must not get in. The same goes for the snapshot of /dev, which
    // udevd is about to change.
    for (const char* path : kDaemonPaths) {
        if (!fs::exists(path))
            m_madeByDaemons.emplace_back(path);
    }
    m_devices.Snapshot();

    const fs::path socket = m_work / "system_bus_socket";
    m_busAddress = "unix:path=" + socket.string();
    std::string config = kBusConfig;
    // 8 is the length of "@SOCKET@".
    config.replace(config.find("@SOCKET@"), 8, socket.string());
    if (!WriteText(m_work / "bus.conf", config))
        return Refuse("cannot write " + (m_work / "bus.conf").string());
    const std::vector<std::string> environment = EnvironmentWith(kBusVariable, m_busAddress);
    // Without forking, the daemon stays the kit's own child under the pid returned here, which
    // ChildEnded and EndChild need.
    m_bus = StartDaemon(
        {FindProgram("dbus-daemon"), "--config-file=" + (m_work / "bus.conf").string(), "--nofork", "--nopidfile"},
        environment, m_work / "dbus-daemon.log");
    // A dead daemon ends the wait early, so the socket is tried once more to tell which of the two
    // conditions ended it.
    if (!WaitFor([&] { return SocketAccepts(socket.string()) || ChildEnded(m_bus); }, kDaemonReady) ||
        !SocketAccepts(socket.string())) {
        // ChildEnded has reaped the child, so its pid may go to another process; -1 keeps Stop
        // from signalling it.
        if (ChildEnded(m_bus))
            m_bus = -1;
        return Refuse("the bus did not start: " + Trimmed(ReadText(m_work / "dbus-daemon.log")));
    }

    m_udev = StartDaemon({kUdevd}, environment, m_work / "udevd.log");
    if (!WaitFor(
            [&] {
                return RunTool({"udevadm", "control", "--ping", "--timeout=1"}, output) || ChildEnded(m_udev);
            },
            kDaemonReady) ||
        !RunTool({"udevadm", "control", "--ping", "--timeout=1"}, output)) {
        if (ChildEnded(m_udev))
            m_udev = -1;
        return Refuse("udevd did not start: " + Trimmed(ReadText(m_work / "udevd.log")));
    }

    m_udisks = StartDaemon({kUdisksd}, environment, m_work / "udisksd.log");
    // Having its name on the bus is the sign that udisksd can be called, so the process merely
    // running is not enough.
    if (!WaitFor([&] { return NameOnBus(m_busAddress, kUdisksName) || ChildEnded(m_udisks); }, kDaemonReady) ||
        !NameOnBus(m_busAddress, kUdisksName)) {
        if (ChildEnded(m_udisks))
            m_udisks = -1;
        return Refuse("udisksd did not come on the bus: " + Trimmed(ReadText(m_work / "udisksd.log")));
    }

    // This process's own environment changes only after the three daemons are up; a failed start
    // leaves it alone, and m_busAddressSet tells Stop whether there is something to put back.
    if (const char* saved = std::getenv(kBusVariable))
        m_savedBusAddress = saved;
    ::setenv(kBusVariable, m_busAddress.c_str(), 1);
    m_busAddressSet = true;
    return true;
}

bool DiskServiceKit::Stop()
{
    if (m_lockFd < 0)
        return true;
    m_left.clear();
    // After Freeze, a stopped udisksd would answer no udisksctl call and leave the SIGTERM pending
    // until it was killed. For a running one the signal changes nothing.
    if (m_udisks > 0)
        ::kill(m_udisks, SIGCONT);
    while (!m_sticks.empty()) {
        RemoveStick(m_sticks.back());
        m_sticks.pop_back();
    }
    // Mounts below /media/root are detached only if the folder was not there at the start;
    // otherwise they may belong to the host.
    const bool mediaRootIsOurs =
        std::find(m_madeByDaemons.begin(), m_madeByDaemons.end(), fs::path("/media/root")) != m_madeByDaemons.end();
    if (mediaRootIsOurs) {
        for (const MountLine& mount : ReadMounts()) {
            if (Holds("/media/root", mount.point) && ::umount2(mount.point.c_str(), MNT_DETACH) == 0)
                Note("detached " + mount.point + " lazily");
        }
    }
    EndDaemon(m_udisks, "udisksd");
    EndDaemon(m_udev, "udevd");
    EndDaemon(m_bus, "dbus-daemon");
    // After udevd has ended, as it could make links again behind the walk.
    for (const std::string& left : m_devices.Restore())
        Note("left " + left);
    RemoveWhatDaemonsMade();
    if (!m_work.empty()) {
        std::error_code ignored;
        fs::remove_all(m_work, ignored);
        m_work.clear();
    }
    if (m_busAddressSet) {
        if (m_savedBusAddress)
            ::setenv(kBusVariable, m_savedBusAddress->c_str(), 1);
        else
            ::unsetenv(kBusVariable);
        m_busAddressSet = false;
    }
    // The image files went with m_work, so their labels are free for the next Start.
    m_images.clear();
    ReleaseLock();
    if (m_left.empty())
        return true;
    return Refuse("stopped, but " + m_left);
}

// Unmounted through udisks, else by the kernel lazily; detached through
// udisks, else by losetup. Only a loop device that still holds the stick's
// image is touched.
void DiskServiceKit::RemoveStick(const Stick& stick)
{
    std::string output;
    for (const MountLine& mount : ReadMounts()) {
        // The "p" keeps devices apart: for /dev/loop1 this takes /dev/loop1p2 but not /dev/loop10.
        if (mount.source != stick.device && !mount.source.starts_with(stick.device + "p"))
            continue;
        if (!RunTool({"udisksctl", "unmount", "--no-user-interaction", "-b", mount.source}, output)) {
            ::umount2(mount.point.c_str(), MNT_DETACH);
            Note("udisks did not unmount " + mount.source + " (" + Trimmed(output) + "), detached lazily");
        }
    }
    // Done ahead of the check of the image, so the bind mount goes even when the loop device was
    // detached by other means.
    if (!stick.removableFile.empty() && ::umount2(stick.removableFile.c_str(), 0) != 0)
        Note("cannot unbind " + stick.removableFile + ": " + std::strerror(errno));
    const auto image = m_images.find(stick.label);
    if (image == m_images.end() || BackingFile(stick.device) != image->second.file.string())
        return;
    // The kernel can put a detach off until the last user closes the device, so a successful
    // command is not enough and the backing file is watched until it is gone.
    if (!RunTool({"udisksctl", "loop-delete", "--no-user-interaction", "-b", stick.device}, output) ||
        !WaitFor([&] { return !IsAttached(stick.device); }, kEndWait)) {
        RunTool({"losetup", "--detach", stick.device}, output);
        Note("udisks did not detach " + stick.device);
    }
}

// Takes the pid by reference and leaves -1, so a daemon that never started, or has been ended
// already, is passed over.
void DiskServiceKit::EndDaemon(pid_t& pid, const char* name)
{
    if (pid > 0 && !EndChild(pid, kEndWait))
        Note(std::string(name) + " killed after SIGTERM");
    pid = -1;
}

void DiskServiceKit::RemoveWhatDaemonsMade()
{
    // Backwards through the order of kDaemonPaths, so /media/root goes before /media.
    for (auto path = m_madeByDaemons.rbegin(); path != m_madeByDaemons.rend(); ++path) {
        if (!fs::exists(*path))
            continue;
        // remove_all would walk into a mounted file system and delete the files on it.
        if (SomethingMountedIn(*path)) {
            Note("left " + path->string() + ": something is mounted in it");
            continue;
        }
        std::error_code error;
        fs::remove_all(*path, error);
        if (error)
            Note("cannot remove " + path->string() + ": " + error.message());
    }
    m_madeByDaemons.clear();
}

// RunProgram reads stdin from a file, so input goes through one in m_work that the next call with
// input overwrites. The kit's bus address is passed along explicitly, because tools run before
// StartDaemons sets it for this process.
bool DiskServiceKit::RunTool(const std::vector<std::string>& args, std::string& output, const std::string& input) const
{
    const fs::path inputFile = input.empty() ? fs::path() : m_work / "tool-input";
    if (!input.empty() && !WriteText(inputFile, input)) {
        output = "cannot write " + inputFile.string();
        return false;
    }
    return RunProgram(args, EnvironmentWith(kBusVariable, m_busAddress), output, inputFile);
}

bool DiskServiceKit::MakeImage(const std::string& label, std::uint64_t bytes, int partitions)
{
    const fs::path file = m_work / (label + ".img");
    {
        // O_EXCL refuses a file that exists already. ftruncate only sets the length, so the image
        // takes up disk space as it is written, not at once.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, off_t(bytes)) == 0;
        // Kept before close can change errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (!sized)
            return Refuse("cannot make the image " + file.string() + ": " + std::strerror(error));
    }
    std::string output;
    // Zero partitions means one file system on the whole device, without a partition table.
    if (partitions == 0) {
        if (!RunTool({"mkfs.ext4", "-q", "-F", "-L", label, file.string()}, output))
            return Refuse("mkfs.ext4 failed: " + Trimmed(output));
        m_images[label] = {file, 0};
        return true;
    }
    // For 64 MiB and 2 partitions: 131072 sectors less 2048 leave 129024, so 64512 each, starting
    // at sectors 2048 and 66560. A remainder of the division stays unused at the end. The numbers
    // are unsigned, so a partitioned image has to be larger than the 1 MiB before the first
    // partition.
    const std::uint64_t each = (bytes / kSector - kFirstSector) / std::uint64_t(partitions);
    std::string table = "label: dos\n";
    for (int i = 0; i < partitions; ++i)
        table += "start=" + std::to_string(kFirstSector + std::uint64_t(i) * each) + ", size=" + std::to_string(each) +
                 ", type=83\n";
    if (!RunTool({"sfdisk", "-q", file.string()}, output, table))
        return Refuse("sfdisk failed: " + Trimmed(output));
    for (int i = 0; i < partitions; ++i) {
        // Partitions of the stick STICK are labelled STICK, STICK2, STICK3.
        const std::string partLabel = i == 0 ? label : label + std::to_string(i + 1);
        const std::uint64_t offset = (kFirstSector + std::uint64_t(i) * each) * kSector;
        // mkfs writes straight into the image at the partition's byte offset, so no loop device is
        // needed yet. The size has to be given, or the file system could reach into the next
        // partition: 64512 sectors are 32256k.
        if (!RunTool({"mkfs.ext4", "-q", "-F", "-L", partLabel, "-E", "offset=" + std::to_string(offset), file.string(),
                      std::to_string(each * kSector / 1024) + "k"},
                     output))
            return Refuse("mkfs.ext4 of partition " + std::to_string(i + 1) + " failed: " + Trimmed(output));
    }
    // Entered only when complete, because Reattach takes an entry here as an image it can insert.
    m_images[label] = {file, partitions};
    return true;
}

// /dev/loop3 with 2 partitions gives /dev/loop3p1 and /dev/loop3p2, and with 0 the device itself,
// so the list has a first and a last element for Insert to use.
std::vector<std::string> DiskServiceKit::FileSystemsOf(const std::string& device, int partitions) const
{
    if (partitions == 0)
        return {device};
    std::vector<std::string> devices;
    for (int i = 1; i <= partitions; ++i)
        devices.push_back(Partition(device, i));
    return devices;
}

std::string DiskServiceKit::AttachStick(const std::string& label, std::uint64_t bytes, bool removable, int partitions)
{
    if (m_udisks <= 0) {
        Refuse("the kit is not started");
        return "";
    }
    // The label is the key of the image and names its file. A detached stick keeps its label, and
    // Reattach is the way to bring it back.
    if (m_images.contains(label)) {
        Refuse("a stick labelled " + label + " is there already");
        return "";
    }
    if (!MakeImage(label, bytes, partitions) || !Insert(label, removable))
        return "";
    return m_sticks.back().device;
}

std::string DiskServiceKit::Reattach(const std::string& label, bool removable)
{
    // An image that is still in a loop device is refused, so that two devices do not write to the
    // same file.
    const bool attached =
        std::any_of(m_sticks.begin(), m_sticks.end(), [&](const Stick& stick) { return stick.label == label; });
    if (!m_images.contains(label) || attached) {
        Refuse("no stick labelled " + label + " out of its port");
        return "";
    }
    return Insert(label, removable) ? m_sticks.back().device : "";
}

bool DiskServiceKit::Insert(const std::string& label, bool removable)
{
    const Image& image = m_images.at(label);
    std::string output;
    if (!RunTool({"udisksctl", "loop-setup", "--no-user-interaction", "-f", image.file.string()}, output))
        return Refuse("udisksctl loop-setup failed: " + Trimmed(output));
    // "Mapped file /tmp/.../LABEL.img as /dev/loop3."
    const std::size_t at = output.rfind(" as /dev/");
    if (at == std::string::npos)
        return Refuse("udisksctl loop-setup said: " + Trimmed(output));
    std::string device = Trimmed(output.substr(at + 4));
    if (device.ends_with('.'))
        device.pop_back();
    // Listed before the steps that can fail, so that Stop detaches the device even when Insert
    // refuses. The reference below holds as long as nothing is added to m_sticks.
    m_sticks.push_back({device, label, ""});
    Stick& stick = m_sticks.back();

    const std::vector<std::string> fileSystems = FileSystemsOf(device, image.partitions);
    // The kernel may have read the partition table already when the loop device was set up; partx
    // adds the partitions only if the first is absent.
    if (image.partitions > 0 && !fs::exists(fileSystems.front()) && !RunTool({"partx", "-a", device}, output))
        return Refuse("partx -a " + device + " failed: " + Trimmed(output));
    if (!WaitFor([&] { return fs::exists(fileSystems.back()); }, kDaemonReady))
        return Refuse("no partitions on " + device);
    if (removable) {
        const std::string name = fs::path(device).filename().string();
        const fs::path flag = m_work / ("removable-" + name);
        const std::string sysfs = "/sys/block/" + name + "/removable";
        // The kernel's removable flag cannot be written, so a file that says 1 is mounted over it.
        // The path is noted in the stick only after that worked, as Detach and RemoveStick unmount
        // what is noted there.
        if (!WriteText(flag, "1\n") || ::mount(flag.c_str(), sysfs.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return Refuse("cannot make " + device + " removable: " + std::strerror(errno));
        stick.removableFile = sysfs;
    }
    // The events come after the flag is in place, so that udev and udisks look at the device again
    // with it; settle then waits until udev has worked through its queue.
    std::vector<std::string> trigger{"udevadm", "trigger", "--action=change", device};
    trigger.insert(trigger.end(), fileSystems.begin(), fileSystems.end());
    if (!RunTool(trigger, output) || !RunTool({"udevadm", "settle", "--timeout=10"}, output))
        return Refuse("udev did not take " + device + ": " + Trimmed(output));
    // An empty udev queue does not mean that udisks has dealt with the events, so its own objects
    // are asked until each file system shows.
    const bool known = WaitFor(
        [&] {
            return std::all_of(fileSystems.begin(), fileSystems.end(), [&](const std::string& fileSystem) {
                return ServiceKnowsFileSystem(m_busAddress, fileSystem);
            });
        },
        kDaemonReady);
    return known || Refuse("udisks shows no file system on " + device);
}

std::string DiskServiceKit::Mount(const std::string& device)
{
    std::string output;
    if (!RunTool({"udisksctl", "mount", "--no-user-interaction", "-b", device}, output)) {
        Refuse("udisksctl mount " + device + " failed: " + Trimmed(output));
        return "";
    }
    // The mount point is taken from the kernel's table, not from the wording of udisksctl's
    // output.
    return MountPointOf(device);
}

bool DiskServiceKit::Unmount(const std::string& device)
{
    std::string output;
    return RunTool({"udisksctl", "unmount", "--no-user-interaction", "-b", device}, output) ||
           Refuse("udisksctl unmount " + device + " failed: " + Trimmed(output));
}

bool DiskServiceKit::Detach(const std::string& device)
{
    const auto stick =
        std::find_if(m_sticks.begin(), m_sticks.end(), [&](const Stick& each) { return each.device == device; });
    if (stick == m_sticks.end())
        return Refuse(device + " is no stick of the kit");
    std::string output;
    if (!stick->removableFile.empty() && ::umount2(stick->removableFile.c_str(), 0) != 0)
        return Refuse("cannot unbind " + stick->removableFile + ": " + std::strerror(errno));
    // Cleared at once, so that Stop does not unbind it a second time if the steps below fail.
    stick->removableFile.clear();
    if (!RunTool({"udisksctl", "loop-delete", "--no-user-interaction", "-b", device}, output))
        return Refuse("udisksctl loop-delete " + device + " failed: " + Trimmed(output));
    if (!WaitFor([&] { return !IsAttached(device); }, kEndWait))
        return Refuse(device + " still attached after loop-delete");
    // Last, so a stick whose detaching failed stays listed for Stop. Its image stays in m_images
    // for Reattach.
    m_sticks.erase(stick);
    return true;
}

bool DiskServiceKit::Freeze()
{
    if (m_udisks <= 0 || ::kill(m_udisks, SIGSTOP) != 0)
        return Refuse("udisksd is not running");
    // Field 3 of /proc/PID/stat: T once stopped.
    const fs::path statFile = "/proc/" + std::to_string(m_udisks) + "/stat";
    // kill returns before the process has necessarily stopped, so its state is polled; a test can
    // then count on udisksd not answering.
    return WaitFor(
               [&] {
                   const std::string text = ReadText(statFile);
                   // The second field is the program's name in brackets and may hold spaces or
                   // brackets itself, hence the last ")". In "412 (udisksd) T 1" the state stands
                   // two characters after it.
                   const std::size_t end = text.rfind(')');
                   return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T';
               },
               kEndWait) ||
           Refuse("udisksd did not stop");
}

// Also true for a udisksd that was not frozen, as SIGCONT does nothing to a running process.
bool DiskServiceKit::Thaw()
{
    return (m_udisks > 0 && ::kill(m_udisks, SIGCONT) == 0) || Refuse("udisksd is not running");
}

// Read anew at each call; after Stop the folder is gone and the result is "", so a test fetches
// the log before that.
std::string DiskServiceKit::ServiceLog() const
{
    return m_work.empty() ? "" : ReadText(m_work / "udisksd.log");
}

}  // namespace testsupport
