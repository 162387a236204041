// A work folder of its own for each fuzzing process, set up as a Korvale
// configuration folder whose drive map puts drive letters on folders inside
// it. It must exist before the platform layer first reads its configuration.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

struct WorkDrive {
    char letter;
    std::string folder;  // below the work folder
    bool readOnly;
};

class WorkFolder {
public:
    // Makes a fresh folder under the temporary folder ($TMPDIR; scripts/fuzz
    // points it at a RAM file system, since a restore flushes every file
    // system it wrote to), writes config/drives.ini declaring the drives and
    // points KORVALE_CONFIG_DIR at it.
    explicit WorkFolder(const std::vector<WorkDrive>& drives);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    std::filesystem::path Path(std::string_view relative) const { return m_root / relative; }

    // Empties the folder (making it when missing), also where what was
    // written there lost its write bits.
    void Empty(std::string_view relative) const;

    // Aborts, naming it, at the first thing under the work folder that lies
    // neither in one of the folders nor is one of the files (or a folder
    // holding one), all relative to the work folder.
    void CheckNothingElse(const std::vector<std::string>& folders, const std::vector<std::string>& files) const;

private:
    std::filesystem::path m_root;
};

// Reports a violated property on stderr and aborts, which libFuzzer records
// as a crash with its input.
[[noreturn]] void Violated(const std::string& what);

std::string ReadHostFile(const std::filesystem::path& path);
void WriteHostFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace fuzzing
