#include "support/file_being_replaced.h"

#include "platform/replacement_file.h"

#include <string>

namespace fs = std::filesystem;

namespace testsupport {

bool WritingReplacement(const fs::path& target, pid_t pid)
{
    const std::string folder = target.parent_path().string();
    const std::string temporary = platform::ReplacementFile::TemporaryPath(target.string());
    // The kernel names an open unnamed file "<folder>/#<inode> (deleted)".
    const std::string unnamed = folder + "/#";
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string link = fs::read_symlink(fd.path(), error).string();
        if (link == temporary || (link.starts_with(unnamed) && link.ends_with(" (deleted)")))
            return true;
    }
    return false;
}

}  // namespace testsupport
