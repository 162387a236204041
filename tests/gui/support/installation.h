// A Korvale installation for the wizard in a test folder of its own: drive
// C: with the user data directory (C:\Korvale\ unless chosen) named in the
// registry, the rights store on drive D:, the rights components (query,
// backup, restore; the restore authenticates locally) and the music database
// component registered.
#pragma once

#include "support/test_dir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace guitest {

inline constexpr const char* kUserDataDir = "C:\\Korvale\\";

// Every member has an initializer so that designated initializers may name
// only some of them.
struct InstallationOptions {
    bool userDataDir = true;                 // the registry names the user data directory (the folder exists)
    std::string userDataFolder = "Korvale";  // its folder on C:
    std::uint64_t capacity = 0;              // C: stands for a medium of this size; 0: the host's free space
    int licences = 1;                        // licences in the rights store
    bool registerQuery = true;               // the rights query component is registered
};

class Installation {
public:
    explicit Installation(const InstallationOptions& options = {});

    testsupport::TestDir& Dir() { return m_dir; }
    // The user data directory as the program names it: "C:\Korvale\".
    std::string UserDataDir() const { return "C:\\" + m_folder + "\\"; }
    // Host folder of the user data directory.
    std::filesystem::path UserData() const { return m_drive / m_folder; }
    // Writes a file under the user data directory ('\' separated path).
    void WriteUserFile(const std::string& relative, const std::string& bytes) const;
    // The user's files of a backup run, as drive paths: the rights file and
    // the database copy first, as the inventory lists them, then music files.
    // The last file may have a size of its own.
    std::vector<std::string> WriteRunFiles(int count, std::uint64_t size, std::uint64_t lastSize = 0) const;
    std::string ReadUserFile(const std::string& relative) const;
    bool UserFileExists(const std::string& relative) const;
    std::filesystem::path UserFile(const std::string& relative) const;

private:
    testsupport::TestDir m_dir;
    std::filesystem::path m_drive;
    std::string m_folder;
};

}  // namespace guitest
