// The list of every file a full backup holds.
#include "library/music_library.h"

#include "archive/backup_archive.h"
#include "library/record_walk.h"
#include "library/string_set.h"
#include "platform/ascii_case.h"
#include "platform/case_rule.h"
#include "platform/file_system.h"
#include "platform/profile.h"
#include "platform/replacement_file.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The paths already taken, as the file system of each drive tells names
// apart: without letter case where it ignores case, exactly elsewhere (two
// Linux files that differ in case are two files). A drive is asked at its
// root, once: a folder mounted deeper with another rule is taken as
// case-sensitive, which can list a file twice but never leaves one out.
class SeenList {
public:
    // True when path was not seen yet; it is seen from now on.
    bool Take(const std::string& path)
    {
        if (!IgnoresCase(path))
            return m_seen.Insert(path);
        return m_seen.Insert(platform::UpperAscii(path));
    }

private:
    bool IgnoresCase(const std::string& path)
    {
        const char letter = path.empty() ? '\0' : platform::AsciiUpper(path[0]);
        std::optional<bool>& rule = m_driveIgnoresCase[static_cast<unsigned char>(letter)];
        if (!rule)
            rule = platform::FileSystemIgnoresCase(path.substr(0, 2) + "\\");
        return *rule;
    }

    StringSet m_seen;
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
    // The files named so far are looked up while the database is still read.
    archive.AddFiles(
        [&](const std::function<void(const std::string&)>& add) {
            SeenList seen;
            auto take = [&](const std::string& path) {
                if (seen.Take(path))
                    add(path);
            };
            WalkRecords(*m_pContents, kContentsPath, take);
            WalkRecords(*m_pPackages, kPackagesPath, take);
            Close(false, request.databasePath);

            const std::string dataDir = request.userDataDir();
            for (const char* ini : {"LocalDB\\CDImage.ini", "LocalDB\\MDImage.ini"})
                TakeDiscFiles(dataDir + ini, m_szSectionBuffer, take);
            const std::string folder = dataDir + "My Folder\\";
            // A temporary that a killed run left beside a file is not the file.
            for (const platform::FileInfo& info : platform::FindFiles(folder + "*.*"))
                if (!platform::ReplacementFile::IsTemporaryName(info.name))
                    take(folder + info.name);
        },
        leftOut);
    return true;
}
