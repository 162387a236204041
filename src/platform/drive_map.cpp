#include "platform/drive_map.h"

#include "platform/ascii_case.h"
#include "platform/cached_config.h"
#include "platform/config.h"
#include "platform/media_drives.h"
#include "platform/drive_path.h"
#include "platform/host_path.h"
#include "platform/ini_file.h"
#include "platform/mount_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace platform {

namespace {

const DriveSpec* FindIn(const std::vector<DriveSpec>& drives, char letter)
{
    letter = AsciiUpper(letter);
    for (const DriveSpec& drive : drives) {
        if (drive.letter == letter)
            return &drive;
    }
    return nullptr;
}

std::optional<DriveType> ParseDriveType(std::string_view text)
{
    static constexpr std::pair<std::string_view, DriveType> kTypes[] = {
        {"fixed", DRIVE_FIXED},   {"removable", DRIVE_REMOVABLE}, {"cdrom", DRIVE_CDROM},
        {"remote", DRIVE_REMOTE}, {"ramdisk", DRIVE_RAMDISK},
    };
    for (const auto& [name, type] : kTypes) {
        if (EqualsNoCase(text, name))
            return type;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ParseCapacity(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool ParseFlag(std::string_view text)
{
    return text == "1" || EqualsNoCase(text, "true") || EqualsNoCase(text, "yes");
}

// "[E:]" (or "[E]") names the section of drive E.
bool ParseLetter(std::string_view section, char& letter)
{
    if (section.ends_with(':'))
        section.remove_suffix(1);
    if (section.size() != 1 || !IsAsciiLetter(section[0]))
        return false;
    letter = AsciiUpper(section[0]);
    return true;
}

struct IniStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds

    bool operator==(const IniStamp&) const = default;
};

IniStamp StampOf(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Whether a mount-point drive has its medium in: a file system mounted on its
// target (the folder's real path, as the mount table names it).
void MarkMountedMedia(DriveMap& drives, const std::vector<MountEntry>& mounts)
{
    for (DriveSpec& drive : drives) {
        if (!drive.mountPoint || drive.target.empty())
            continue;
        drive.mediumIn = IsMountedOn(mounts, RealPathOf(drive.target));
    }
}

// Without drives.ini, C: is the host's root directory, so that the home
// folder is on it.
DriveSpec HostRootDrive()
{
    DriveSpec drive;
    drive.letter = 'C';
    drive.target = "/";
    return drive;
}

constexpr std::chrono::milliseconds kIniCheckInterval{250};

// The map that questions see: read again when drives.ini, the mounts or the
// configuration have changed since the snapshot in hand was made.
class LiveDriveMap {
public:
    std::shared_ptr<const DriveMap> Get() { return Snapshot(std::nullopt); }

    std::string Fault()
    {
        Snapshot(std::nullopt);
        std::lock_guard lock(m_mutex);
        return m_fault;
    }

    // The map for a question about one drive. A drive that is no mount point
    // keeps its letter and target whatever is mounted, so the mount table is
    // not asked about it: a restore asks about its drive several times per file.
    std::shared_ptr<const DriveMap> GetFor(char letter) { return Snapshot(letter); }

    void Freeze(bool frozen)
    {
        std::lock_guard lock(m_mutex);
        m_frozen = frozen;
    }

private:
    std::shared_ptr<const DriveMap> Snapshot(std::optional<char> letter)
    {
        std::lock_guard lock(m_mutex);
        const unsigned generation = ConfigGeneration();
        const std::string iniPath = ConfigDir() + "/drives.ini";
        if (m_snapshot && generation == m_generation && iniPath == m_iniPath &&
            (m_frozen || ((!MountsMatter(letter) || !m_mounts.Changed()) && !IniChanged())))
            return m_snapshot;
        if (generation != m_generation)
            m_letters = {};
        m_generation = generation;
        m_iniPath = iniPath;
        m_stamp = StampOf(iniPath);
        m_iniChecked = std::chrono::steady_clock::now();
        m_snapshot = std::make_shared<const DriveMap>(Load());
        return m_snapshot;
    }

    bool MountsMatter(std::optional<char> letter) const
    {
        if (!letter)
            return true;
        const DriveSpec* drive = FindIn(*m_snapshot, *letter);
        return !drive || drive->mountPoint;
    }

    // An edit of drives.ini is noticed within kIniCheckInterval; a stat at
    // every question would cost more than the rest of it.
    bool IniChanged()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_iniChecked < kIniCheckInterval)
            return false;
        m_iniChecked = now;
        return StampOf(m_iniPath) != m_stamp;
    }

    DriveMap Load()
    {
        const std::vector<MountEntry> mounts = ReadMountTable();
        const std::string configDir = ConfigDir();
        IniFile ini;
        m_fault.clear();
        if (ReadIniFile(m_iniPath, ini)) {
            DriveMap declared = DeclaredDrives(ini, configDir);
            MarkMountedMedia(declared, mounts);
            // Beside declared drives only media mounted: a device without
            // one is a drive of the default map alone.
            return MapWithMedia(std::move(declared), mounts, {}, MediaRoots(), m_letters);
        }
        if (errno != ENOENT) {
            m_fault = m_iniPath + " cannot be read: " + std::strerror(errno);
            return {};
        }
        return MapWithMedia({HostRootDrive()}, mounts, RemovableDevices(), MediaRoots(), m_letters);
    }

    std::mutex m_mutex;
    MountTableWatch m_mounts;
    std::shared_ptr<const DriveMap> m_snapshot;
    unsigned m_generation = 0;
    std::string m_iniPath;
    IniStamp m_stamp;
    std::chrono::steady_clock::time_point m_iniChecked;
    bool m_frozen = false;
    LetterMemory m_letters;
    std::string m_fault;
};

LiveDriveMap& TheDriveMap()
{
    static LiveDriveMap map;
    return map;
}

}  // namespace

// Unknown types and unreadable capacities are ignored: the drive then
// behaves as a real one.
std::vector<DriveSpec> DeclaredDrives(const IniFile& ini, const std::string& configDir)
{
    std::vector<DriveSpec> drives;
    for (const IniSection& section : ini) {
        DriveSpec drive;
        const std::string* path = FindValue(section, "Path");
        if (!ParseLetter(section.name, drive.letter) || !path || path->empty() || FindIn(drives, drive.letter))
            continue;
        // A relative target is taken from the configuration folder.
        drive.target = NormalizeHostPath(path->starts_with('/') ? *path : configDir + "/" + *path);
        if (const std::string* type = FindValue(section, "Type"))
            drive.type = ParseDriveType(*type);
        if (const std::string* capacity = FindValue(section, "Capacity"))
            drive.capacity = ParseCapacity(*capacity);
        if (const std::string* readOnly = FindValue(section, "ReadOnly"))
            drive.readOnly = ParseFlag(*readOnly);
        if (const std::string* ignoreCase = FindValue(section, "IgnoreCase"))
            drive.ignoreCase = ParseFlag(*ignoreCase);
        if (const std::string* mountPoint = FindValue(section, "MountPoint"))
            drive.mountPoint = ParseFlag(*mountPoint);
        drives.push_back(std::move(drive));
    }
    std::sort(drives.begin(), drives.end(), [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });
    return drives;
}

std::shared_ptr<const DriveMap> Drives()
{
    return TheDriveMap().Get();
}

std::string DriveMapFault()
{
    return TheDriveMap().Fault();
}

void FreezeDriveMap(bool frozen)
{
    TheDriveMap().Freeze(frozen);
}

std::shared_ptr<const DriveSpec> FindDrive(char letter)
{
    std::shared_ptr<const DriveMap> drives = TheDriveMap().GetFor(letter);
    const DriveSpec* drive = FindIn(*drives, letter);
    return drive ? std::shared_ptr<const DriveSpec>(std::move(drives), drive) : nullptr;
}

bool ResolvePath(const std::string& winPath, DrivePath& resolved)
{
    std::shared_ptr<const DriveSpec> drive;
    if (winPath.size() >= 2 && winPath[1] == ':' && winPath.find('\0') == std::string::npos)
        drive = FindDrive(winPath[0]);
    if (!drive) {
        errno = ENOENT;
        return false;
    }
    // Never the folder below a medium that is out.
    if (!drive->mediumIn) {
        errno = ENOMEDIUM;
        return false;
    }
    resolved.hostPath = drive->target;
    resolved.drive = std::move(drive);
    const std::string_view rest = std::string_view(winPath).substr(2);
    if (IsPlainWindowsPath(rest)) {
        // Nothing to resolve: the separators only change.
        const std::size_t start = resolved.hostPath.size();
        resolved.hostPath.append(rest.substr(resolved.hostPath == "/" && !rest.empty() ? 1 : 0));
        std::replace(resolved.hostPath.begin() + std::ptrdiff_t(start), resolved.hostPath.end(), '\\', '/');
    } else {
        AppendNormalized(resolved.hostPath, rest, "\\/");
    }
    return true;
}

bool ResolvePathForChange(const std::string& winPath, DrivePath& resolved)
{
    if (!ResolvePath(winPath, resolved))
        return false;
    if (resolved.drive->readOnly) {
        errno = EROFS;
        return false;
    }
    return true;
}

bool DriveRootExists(const DriveSpec& drive)
{
    if (!drive.mediumIn)
        return false;
    struct stat st;
    return ::stat(drive.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ToHostPath(const std::string& winPath, std::string& hostPath)
{
    DrivePath resolved;
    if (!ResolvePath(winPath, resolved))
        return false;
    hostPath = std::move(resolved.hostPath);
    return true;
}

bool ToDrivePath(const std::string& hostPath, std::string& winPath)
{
    if (!hostPath.starts_with('/')) {
        errno = ENOENT;
        return false;
    }
    const std::string path = NormalizeHostPath(hostPath);
    const std::shared_ptr<const DriveMap> drives = Drives();
    const DriveSpec* best = nullptr;
    for (const DriveSpec& drive : *drives) {
        if (drive.mediumIn && HostPathHolds(drive.target, path) && (!best || drive.target.size() > best->target.size()))
            best = &drive;
    }
    if (!best) {
        errno = ENOENT;
        return false;
    }
    std::string rest = path.substr(std::min(path.size(), best->target == "/" ? 1 : best->target.size() + 1));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    winPath = std::string(1, best->letter) + ":\\" + rest;
    return true;
}

}  // namespace platform
