// A tmpfs of a given size mounted on a folder for the life of the object, for
// tests of full media and of media that come and go; Mounted() is false where
// mounting is refused. source is what the mount table names as its device.
#pragma once

#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path& folder, std::uint64_t bytes, const std::string& source = "tmpfs")
        : m_folder(folder)
    {
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = ::mount(source.c_str(), m_folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount() { Detach(); }

    // Unmounts at once, lazily as a pulled medium goes: what is open stays
    // readable, the folder shows what lies below.
    void Detach()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        m_mounted = false;
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

}  // namespace testsupport
