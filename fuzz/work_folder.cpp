/*
 * Gives a fuzzing process a private folder tree, points the platform layer's configuration at it,
 * and aborts the process when a property fails. The constructor runs first, because relative paths
 * are resolved against the root it makes. Empty and CheckNothingElse work below that root and
 * report through Violated, which does not return.
 */
#include "work_folder.h"

#include "platform/config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace fuzzing {

WorkFolder::WorkFolder(const std::vector<WorkDrive>& drives)
{
    std::string pattern = (fs::temp_directory_path() / "kvfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        Violated("cannot make a work folder from " + pattern);
    // mkdtemp has replaced the X's in pattern with the name it made. Path() builds on m_root, so
    // this must come before the first call to it.
    m_root = pattern;
    std::ostringstream ini;
    for (const WorkDrive& drive : drives) {
        fs::create_directories(Path(drive.folder));
        ini << "[" << drive.letter << ":]\nPath=" << Path(drive.folder).string() << "\n";
        if (drive.readOnly)
            ini << "ReadOnly=1\n";
    }
    fs::create_directories(Path("config"));
    WriteHostFile(Path("config/drives.ini"), ini.str());
    setenv(platform::kConfigDirVariable, Path("config").c_str(), 1);
    platform::ReloadConfig();
}

WorkFolder::~WorkFolder()
{
    std::error_code error;
    Empty(".");
    fs::remove_all(m_root, error);
}

void WorkFolder::Empty(std::string_view relative) const
{
    const fs::path folder = Path(relative);
    std::error_code error;
    if (fs::exists(folder, error)) {
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
             it.increment(error)) {
            // The iterator opens a folder only when it is incremented, so adding the owner's
            // rights here lets the walk enter it and remove_all delete from it.
            if (it->is_directory(error))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            fs::remove_all(entry.path(), error);
    }
    fs::create_directories(folder, error);
    if (!fs::is_empty(folder, error) || error)
        Violated("cannot empty " + folder.string());
}

void WorkFolder::CheckNothingElse(const std::vector<std::string>& folders, const std::vector<std::string>& files) const
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(m_root, error); !error && it != fs::end(it);
         it.increment(error)) {
        const std::string relative = it->path().lexically_relative(m_root).string();
        bool allowed = false;
        for (const std::string& folder : folders)
            allowed = allowed || relative == folder || relative.starts_with(folder + "/");
        // A file also admits the folders above it: config/drives.ini admits config. A folder in
        // the first list admits no parent: a/b does not admit a.
        for (const std::string& file : files)
            allowed = allowed || relative == file || file.starts_with(relative + "/");
        if (!allowed)
            Violated("written outside the folders it may write to: " + it->path().string());
    }
    // A failed increment also leaves the iterator at the end, so without this test a walk cut
    // short would pass as complete.
    if (error)
        Violated("cannot walk " + m_root.string() + ": " + error.message());
}

void Violated(const std::string& what)
{
    std::fprintf(stderr, "property violated: %s\n", what.c_str());
    std::abort();
}

std::string ReadHostFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing here brings out write errors that the stream's destructor would swallow; a failed
    // open ends here too.
    if (!out.flush())
        Violated("cannot write " + path.string());
}

}  // namespace fuzzing
