#include "platform/drive_map.h"

#include "platform/ascii_case.h"
#include "platform/cached_config.h"
#include "platform/config.h"
#include "platform/drive_path.h"
#include "platform/host_path.h"
#include "platform/ini_file.h"
#include "platform/mount_table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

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

std::vector<DriveSpec> DefaultDrives()
{
    std::vector<DriveSpec> drives{DriveSpec{'C', "/", std::nullopt, std::nullopt, false, std::nullopt}};
    std::vector<std::string> media;
    for (const MountEntry& mount : ReadMountTable()) {
        if (mount.mountPoint.starts_with("/media/") || mount.mountPoint.starts_with("/run/media/"))
            media.push_back(NormalizeHostPath(mount.mountPoint));
    }
    std::sort(media.begin(), media.end());
    media.erase(std::unique(media.begin(), media.end()), media.end());
    char letter = 'D';
    for (const std::string& mountPoint : media) {
        if (letter > 'Z')
            break;
        drives.push_back(DriveSpec{letter++, mountPoint, std::nullopt, std::nullopt, false, std::nullopt});
    }
    return drives;
}

std::vector<DriveSpec> LoadDrives()
{
    const std::string configDir = ConfigDir();
    IniFile ini;
    if (!ReadIniFile(configDir + "/drives.ini", ini))
        return errno == ENOENT ? DefaultDrives() : std::vector<DriveSpec>{};
    return DeclaredDrives(ini, configDir);
}

CachedConfig<std::vector<DriveSpec>>& DriveMapCache()
{
    static CachedConfig<std::vector<DriveSpec>> cache(&LoadDrives);
    return cache;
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
        drives.push_back(std::move(drive));
    }
    std::sort(drives.begin(), drives.end(), [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });
    return drives;
}

const std::vector<DriveSpec>& Drives()
{
    return DriveMapCache().Get();
}

const DriveSpec* FindDrive(char letter)
{
    return FindIn(Drives(), letter);
}

bool ResolvePath(const std::string& winPath, DrivePath& resolved)
{
    const DriveSpec* drive = nullptr;
    if (winPath.size() >= 2 && winPath[1] == ':' && winPath.find('\0') == std::string::npos)
        drive = FindDrive(winPath[0]);
    if (!drive) {
        errno = ENOENT;
        return false;
    }
    resolved.drive = drive;
    resolved.hostPath = drive->target;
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
    const DriveSpec* best = nullptr;
    for (const DriveSpec& drive : Drives()) {
        if (HostPathHolds(drive.target, path) && (!best || drive.target.size() > best->target.size()))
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
