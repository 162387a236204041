// The list of every file a full backup holds.
#include "library/music_library.h"

#include "archive/backup_archive.h"
#include "library/record_walk.h"
#include "platform/ascii_case.h"
#include "platform/case_rule.h"
#include "platform/file_system.h"
#include "platform/profile.h"
#include "platform/replacement_file.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Whether the file system of a path's drive ignores letter case, as the
// list of a backup tells files named twice apart. A drive is asked at its
// root, once: a folder mounted deeper with another rule is taken as
// case-sensitive, which can list a file twice but never leaves one out.
class DriveCaseRules {
public:
    bool operator()(std::string_view path)
    {
        const char letter = path.empty() ? '\0' : platform::AsciiUpper(path[0]);
        std::optional<bool>& rule = m_driveIgnoresCase[static_cast<unsigned char>(letter)];
        if (!rule)
            rule = platform::FileSystemIgnoresCase(std::string(path.substr(0, 2)) + "\\");
        return *rule;
    }

private:
    std::array<std::optional<bool>, 256> m_driveIgnoresCase;
};

// The music files named in the DISC section of a disc-information file, in
// file order: the text after the first '=' of each line that has some.
template <typename Take>
void TakeDiscFiles(const std::string& iniPath, std::vector<char>& buffer, Take&& take)
{
    const std::size_t result = platform::GetPrivateProfileSection("DISC", buffer.data(), buffer.size(), iniPath);
    for (const std::string& line : platform::ProfileSectionLines(buffer.data(), result, buffer.size())) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals + 1 == line.size())
            continue;
        take(line.substr(equals + 1));
    }
}

// Every file under folder (ending in '\'): those directly in it in the
// order the file system lists them, then, subfolder after subfolder, every
// file under each in the same way. Subfolders go in the order of their names
// (bytes), so that the list does not hang on the order in which a file
// system keeps folders. A link to a folder is not followed: a link back up
// the tree would make a loop. A temporary that a killed run left beside a
// file is not the file.
template <typename Take>
void TakeFolderFiles(const std::string& folder, Take&& take)
{
    // The folders still to be listed, the next one last.
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        for (const platform::FileInfo& info : platform::FindFiles(current + "*.*"))
            if (!platform::ReplacementFile::IsTemporaryName(info.name))
                take(current + info.name);
        std::vector<std::string> subfolders = platform::FindFolders(current);
        std::sort(subfolders.begin(), subfolders.end(), std::greater<>());
        for (const std::string& name : subfolders)
            pending.push_back(current + name + '\\');
    }
}

}  // namespace

bool MusicLibrary::BuildBackupList(const BackupListRequest& request, CBackupArchive& archive,
                                   std::vector<std::string>& leftOut)
{
    if (request.rightsFile.empty() || request.databasePath.empty())
        return false;
    leftOut.clear();
    std::vector<std::string> fixed = {request.rightsFile, request.databasePath};
    fixed.insert(fixed.end(), request.extraFiles.begin(), request.extraFiles.end());
    archive.AddFiles(fixed, leftOut);

    if (!Open(request.databasePath))
        return false;
    // The files named so far are looked up while the database is still read;
    // a file named twice is listed once.
    archive.AddFiles(
        [&](const std::function<void(const std::string&)>& add) {
            WalkRecords(*m_pContents, kContentsPath, add);
            WalkRecords(*m_pPackages, kPackagesPath, add);
            Close(false, request.databasePath);

            const std::string dataDir = request.userDataDir();
            for (const char* ini : {"LocalDB\\CDImage.ini", "LocalDB\\MDImage.ini"})
                TakeDiscFiles(dataDir + ini, m_szSectionBuffer, add);
            TakeFolderFiles(dataDir + "My Folder\\", add);
        },
        leftOut, DriveCaseRules());
    return true;
}
