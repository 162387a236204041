// kvbackup mount and umount: a backup set shown as a read-only file system,
// each file read from its pieces in the volumes when it is read.
#include "archive/set_data.h"
#include "archive/set_index.h"
#include "cli/cli_support.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/include_patterns.h"
#include "cli/set_mount.h"
#include "cli/set_volumes.h"
#include "platform/case_rule.h"
#include "platform/mount_table.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace cli {
namespace {

// RunUmount knows a kvbackup mount by this type in the mount table; FUSE file systems are listed
// there as "fuse." and their subtype.
constexpr const char* kMountType = "fuse.kvbackup";

// The index of the set in folders (drive form), with the files patterns
// ask for; false, why printed, when nothing can be shown.
bool IndexSet(const std::vector<std::string>& folders, IncludePatterns& patterns, CSetIndex& index)
{
    std::vector<std::string> volumePaths;
    std::string error;
    if (!FindSetVolumes(folders, volumePaths, error)) {
        PrintError(error);
        return false;
    }
    // The first folder's rule serves for the volumes of all folders. folders must not be empty;
    // RunMount requires a MEDIUM_DIR before it calls this.
    const bool ignoreCase = platform::FileSystemIgnoresCase(folders.front());
    const bool read = index.Build(
        volumePaths, [&](const std::string& storedPath) { return patterns.Asks(storedPath, ignoreCase); },
        [](const std::string& problem) { PrintError(problem); });
    if (!read) {
        PrintError("no volume of the set can be read");
        return false;
    }
    bool ok = true;
    // Asks notes the matches while Build runs, so the answer only means something after it. One
    // unmatched pattern is enough to refuse the mount, but all of them are named first.
    for (const std::string& pattern : patterns.Unmatched()) {
        PrintError("--include '" + pattern + "' matched no file");
        ok = false;
    }
    return ok;
}

// The folder mountPoint names, resolved; false, why printed, when it is none.
bool MountFolder(const std::string& mountPoint, std::string& resolved)
{
    char path[PATH_MAX];
    struct stat st {};
    // A path that leads to a file gets the same message as one that does not exist.
    if (!realpath(mountPoint.c_str(), path) || stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        PrintError(mountPoint + ": no such folder");
        return false;
    }
    resolved = path;
    return true;
}

}  // namespace

const char kMountUsage[] =
    "kvbackup mount [--include PATTERN]... [--background] MEDIUM_DIR... MOUNTPOINT\n"
    "\n"
    "Shows the backup set whose volumes the folders hold as a read-only file\n"
    "system on MOUNTPOINT, its folders as the stored paths make them. A file is\n"
    "read from its pieces when it is read, each piece checked by its CRC: a\n"
    "damaged or missing piece makes the reads of it fail (EIO). A file stored\n"
    "with an absolute path (C:\\Music\\a.wma) is shown as C/Music/a.wma. It stays\n"
    "until 'kvbackup umount MOUNTPOINT', Ctrl-C or SIGTERM.\n"
    "\n"
    "  --include PATTERN  show only the files whose stored path PATTERN matches,\n"
    "                     or that lie in a folder it matches (as list); repeatable\n"
    "  --background       leave the terminal once the set is mounted\n";

const char kUmountUsage[] =
    "kvbackup umount MOUNTPOINT\n"
    "\n"
    "Ends a kvbackup mount (as fusermount3 -u does). It fails while a file in it\n"
    "is open.\n";

int RunMount(const std::vector<std::string>& args)
{
    CommandLine line("mount", kMountUsage);
    std::vector<std::string> included;
    TakeIncludePatterns(line, included);
    bool background = false;
    line.Flag("--background", background);
    std::vector<std::string> operands;
    if (const std::optional<int> exit = line.Parse(args, operands))
        return *exit;
    // The last operand is the mount point, so a single one counts as a MEDIUM_DIR with the mount
    // point left out.
    if (operands.size() < 2)
        return line.UsageError(operands.empty() ? "missing MEDIUM_DIR" : "missing MOUNTPOINT");
    std::string mountPoint;
    // Checked before the volumes are indexed, so a mistyped mount point fails without reading
    // them.
    if (!MountFolder(operands.back(), mountPoint))
        return kExitFailed;
    operands.pop_back();
    std::vector<std::string> folders;
    if (!DriveFolders(operands, folders))
        return kExitFailed;
    IncludePatterns patterns(included);
    CSetIndex index;
    if (!IndexSet(folders, patterns, index))
        return kExitFailed;
    // Declared after index, so it is destroyed before the index it was built on.
    CSetData data(index, [](const std::string& problem) { PrintError(problem); });
    return ServeSet(index, data, mountPoint, background, [&] {
        PrintLine(Counted(index.FileCount(), "file") + " of the backup set mounted read-only on " + mountPoint +
                  "; 'kvbackup umount " + mountPoint + "' ends it");
        // Output to a pipe or file is held back until its buffer fills; without the flush a script
        // waiting for this line would not see it while the mount is served.
        std::fflush(stdout);
    });
}

int RunUmount(const std::vector<std::string>& args)
{
    CommandLine line("umount", kUmountUsage);
    std::vector<std::string> operands;
    if (const std::optional<int> exit = line.Parse(args, operands))
        return *exit;
    if (operands.size() != 1)
        return line.UsageError(operands.empty() ? "missing MOUNTPOINT" : "one MOUNTPOINT only");
    // Resolved so that a relative path or a symbolic link compares equal to the folder in the
    // mount table.
    const std::string mountPoint = platform::RealPathOf(operands.front());
    bool ours = false;
    // The last entry for the folder decides, as later mounts lie over earlier ones: a kvbackup
    // entry followed by one of another type gives false.
    for (const platform::MountEntry& mount : platform::ReadMountTable())
        ours = mount.mountPoint == mountPoint ? mount.fsType == kMountType : ours;
    if (!ours) {
        PrintError(operands.front() + ": no backup set is mounted there");
        return kExitFailed;
    }
    // After "--" the mount point cannot be taken for an option.
    std::vector<std::string> words = {"fusermount3", "-u", "--", mountPoint};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The pointers refer into words, which must stay unchanged until the spawn; the null ends the
    // list.
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid) {
        PrintError("cannot run fusermount3");
        return kExitFailed;
    }
    // fusermount3 shares this process's stderr, so its own message can tell why it failed; only
    // its exit status is turned into ours.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kExitOk : kExitFailed;
}

}  // namespace cli
