// Stored paths follow a user data directory that moved.
#include "library/music_library.h"

#include "archive/volume_format.h"
#include "library/record_walk.h"
#include "platform/case_rule.h"
#include "platform/codepage.h"
#include "platform/profile.h"

bool IsSameDataDir(const std::string& dir, const std::string& sourceDir)
{
    if (platform::FileSystemIgnoresCase(dir))
        return platform::UpperAscii(dir) == platform::UpperAscii(sourceDir);
    return dir == sourceDir;
}

bool MusicLibrary::RewritePaths(const std::string& old, const std::string& newDir)
{
    // An empty source directory comes from no backup of ours: nothing moves.
    auto rewritten = [&](const std::string& path, std::string& moved) {
        if (old.empty() || path.compare(0, old.size(), old) != 0)
            return false;
        moved = newDir + path.substr(old.size());
        return true;
    };
    // After a failure nothing more is written: the caller gives the copies up.
    bool written = true;
    std::string moved;
    if (m_bDatabaseOpen) {
        WalkRecords(*m_pContents, kContentsPath, [&](const std::string& path) {
            if (written && rewritten(path, moved))
                written = m_pContents->SetProperty(kContentsPath, moved) >= 0;
        });
        WalkRecords(*m_pPackages, kPackagesPath, [&](const std::string& path) {
            if (written && rewritten(path, moved))
                written = m_pPackages->SetProperty(kPackagesPath, moved) >= 0;
        });
    }

    for (const char* ini : {"Backup\\CDImage.ini", "Backup\\MDImage.ini"}) {
        const std::string file = newDir + ini;
        const std::size_t result =
            platform::GetPrivateProfileSection("DISC", m_szSectionBuffer.data(), m_szSectionBuffer.size(), file);
        for (const std::string& line :
             platform::ProfileSectionLines(m_szSectionBuffer.data(), result, m_szSectionBuffer.size())) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos || equals + 1 == line.size())
                continue;
            // A value the profile functions cannot hold (259 bytes of code page
            // 932) stays as it was.
            if (written && rewritten(line.substr(equals + 1), moved) &&
                platform::FitsCp932(moved, std::size_t(kMaxStoredPath)))
                written = platform::WritePrivateProfileString("DISC", line.substr(0, equals), moved, file);
        }
    }
    return written;
}
