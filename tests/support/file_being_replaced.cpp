/*
 * Finds out from the links in /proc whether a process holds a replacement for the target open. For
 * /a/b.txt a link counts when it starts with "/a/.~b.txt." and IsTemporaryName() accepts its last
 * part, or when it starts with "/a/#" and ends in " (deleted)".
 */
#include "support/file_being_replaced.h"

#include "platform/replacement_file.h"

#include <string>

namespace fs = std::filesystem;

namespace testsupport {

bool WritingReplacement(const fs::path& target, pid_t pid)
{
    const std::string folder = target.parent_path().string();
    const std::string named = folder + "/.~" + target.filename().string() + ".";
    // The kernel names an open unnamed file "<folder>/#<inode> (deleted)".
    const std::string unnamed = folder + "/#";
    std::error_code error;
    // A process that is gone gives an empty listing, hence false; a link that cannot be read gives
    // an empty path, which matches neither form.
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path link = fs::read_symlink(fd.path(), error);
        const std::string text = link.string();
        if ((text.starts_with(named) && platform::ReplacementFile::IsTemporaryName(link.filename().string())) ||
            (text.starts_with(unnamed) && text.ends_with(" (deleted)")))
            return true;
    }
    return false;
}

}  // namespace testsupport
