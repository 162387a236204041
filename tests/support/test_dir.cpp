/*
 * Creates a temporary folder, points the platform layer at it through environment variables, and
 * keeps the declared drives and registry values in maps. Each change to a map goes through Save,
 * which writes both ini files afresh and reloads the platform, so files and maps agree. The
 * environment belongs to the whole process, so two of these objects should not be alive at once.
 */
#include "support/test_dir.h"

#include "platform/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

TestDir::TestDir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so templ holds the real folder name afterwards. An
    // empty TMPDIR counts as unset.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/kvtest.XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a test folder");
    m_root = templ;
    fs::create_directories(ConfigDir());
    setenv(platform::kConfigDirVariable, ConfigDir().c_str(), 1);
    // What the program logs about its runs stays in the test's folder.
    setenv("XDG_STATE_HOME", (m_root / "state").c_str(), 1);
    // Media the host has mounted are no drives of the test's.
    setenv(platform::kMediaRootsVariable, (m_root / "media").c_str(), 1);
    Save();
}

TestDir::~TestDir()
{
    // Outside a running test there is no info, and the folder is removed as after a pass.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (info && info->result()->Failed()) {
        std::cerr << "test folder kept: " << m_root << "\n";
    } else {
        // The error_code overloads keep the destructor from throwing. Permissions are added to a
        // folder before increment steps into it, so one made unreadable can still be walked.
        std::error_code ec;
        // Restore write bits so that read-only fixtures can be removed.
        for (auto it = fs::recursive_directory_iterator(m_root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    unsetenv(platform::kConfigDirVariable);
    unsetenv("XDG_STATE_HOME");
    unsetenv(platform::kMediaRootsVariable);
    // Reloading comes after the variables are unset, so that the platform does not read them
    // again.
    platform::ReloadConfig();
}

fs::path TestDir::AddDrive(char letter, DriveDecl decl)
{
    if (decl.path.empty())
        decl.path = (m_root / (std::string("drive_") + letter)).string();
    if (!decl.absent)
        fs::create_directories(decl.path);
    // Declaring a letter a second time replaces its whole earlier declaration.
    m_drives[letter] = decl;
    Save();
    return decl.path;
}

void TestDir::SetRegistry(const std::string& key, const std::string& valueName, const std::string& value)
{
    m_registry[key][valueName] = value;
    Save();
}

void TestDir::Save()
{
    // Optional keys are left out when unset: drive C with only a capacity of 1000 gives [C:],
    // Path= and Capacity=1000.
    std::ostringstream drives;
    for (const auto& [letter, d] : m_drives) {
        drives << "[" << letter << ":]\nPath=" << d.path << "\n";
        if (!d.type.empty())
            drives << "Type=" << d.type << "\n";
        if (d.capacity)
            drives << "Capacity=" << d.capacity << "\n";
        if (d.readOnly)
            drives << "ReadOnly=1\n";
        if (!d.ignoreCase.empty())
            drives << "IgnoreCase=" << d.ignoreCase << "\n";
        if (d.mountPoint)
            drives << "MountPoint=1\n";
    }
    WriteFile(ConfigDir() / "drives.ini", drives.str());

    std::ostringstream reg;
    for (const auto& [key, values] : m_registry) {
        reg << "[" << key << "]\n";
        for (const auto& [name, value] : values)
            reg << name << "=" << value << "\n";
    }
    WriteFile(ConfigDir() / "registry.ini", reg.str());
    platform::ReloadConfig();
}

fs::path TestDir::OnDrive(const fs::path& root, const std::string& drivePath)
{
    // Drops the "C:\" in front, so "C:\a\b" becomes a/b below root. The path needs at least these
    // three characters; a shorter one makes substr throw.
    std::string rest = drivePath.substr(3);
    for (char& ch : rest)
        if (ch == '\\')
            ch = '/';
    return root / rest;
}

void TestDir::WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string TestDir::ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace testsupport
