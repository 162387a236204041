// A work folder of its own for each test, set up as a Korvale configuration
// folder: drives.ini and registry.ini are written by the test, and the
// platform layer is pointed at it. Removed when the test passes, kept (and
// named on stderr) when it fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// Every member has an initializer so that designated initializers may name
// only some of them without -Wmissing-field-initializers.
struct DriveDecl {
    std::string path{};        // host folder; created unless absent is set
    std::string type{};        // "" (from the file system), fixed, removable, cdrom, remote, ramdisk
    std::uint64_t capacity = 0;  // 0: none declared
    bool readOnly = false;
    bool absent = false;       // the folder is not created: no medium
    std::string ignoreCase{};  // "" (from the file system), "1" or "0"
    bool mountPoint = false;   // the medium is what is mounted on path
};

class TestDir {
public:
    TestDir();
    ~TestDir();
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path ConfigDir() const { return m_root / "config"; }

    // Declares drive letter on a folder under Root() named "drive_<letter>"
    // unless decl.path is given. Rewrites drives.ini and reloads the platform.
    std::filesystem::path AddDrive(char letter, DriveDecl decl = {});
    // Sets a registry value (valueName "@" for the default value).
    void SetRegistry(const std::string& key, const std::string& valueName, const std::string& value);

    // Host path of drivePath ("C:\\a\\b") on a drive whose folder is root.
    static std::filesystem::path OnDrive(const std::filesystem::path& root, const std::string& drivePath);
    // Writes bytes to a host file, creating its folders.
    static void WriteFile(const std::filesystem::path& path, const std::string& bytes);
    static std::string ReadFile(const std::filesystem::path& path);

private:
    void Save();

    std::filesystem::path m_root;
    std::map<char, DriveDecl> m_drives;
    std::map<std::string, std::map<std::string, std::string>> m_registry;
};

}  // namespace testsupport
