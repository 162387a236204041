// The drive map of a machine without drives.ini, for a test: C: is the
// host's root folder, and the media are those mounted under the media root
// in the test's folder (none unless the test mounts one there) and the
// removable devices the host lists. The test declares no drives while the
// object lives.
#pragma once

#include "platform/config.h"

#include "support/test_dir.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {

class DefaultDriveMap {
public:
    explicit DefaultDriveMap(const TestDir& dir) : m_mediaRoot(dir.Root() / "media")
    {
        std::filesystem::create_directories(m_mediaRoot);
        setenv(platform::kMediaRootsVariable, m_mediaRoot.c_str(), 1);
        std::filesystem::remove(dir.ConfigDir() / "drives.ini");
        platform::ReloadConfig();
    }
    ~DefaultDriveMap()
    {
        unsetenv(platform::kMediaRootsVariable);
        platform::ReloadConfig();
    }
    DefaultDriveMap(const DefaultDriveMap&) = delete;
    DefaultDriveMap& operator=(const DefaultDriveMap&) = delete;

    const std::filesystem::path& MediaRoot() const { return m_mediaRoot; }

private:
    std::filesystem::path m_mediaRoot;
};

}  // namespace testsupport
