// A program that records how it was started, to stand in for the browser: it
// leaves one file per start with its arguments, exactly as it received them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class RecordingProgram {
public:
    // Writes the program as folder/name (executable); its records go into
    // folder/name.starts.
    RecordingProgram(const std::filesystem::path& folder, const std::string& name);

    const std::filesystem::path& Path() const { return m_path; }
    // The arguments (without the program name) of each start recorded so
    // far, in no particular order.
    std::vector<std::vector<std::string>> Starts() const;
    // Waits, 20 seconds at most, until a start with exactly these arguments
    // has been recorded; whether one has. A program that was started has
    // recorded itself soon after, but not at once.
    bool WaitForStart(const std::vector<std::string>& arguments) const;

private:
    std::filesystem::path m_path;
    std::filesystem::path m_records;
};

}  // namespace testsupport
