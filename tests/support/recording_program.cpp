/*
 * Writes a shell script that stands in for a program and leaves one record file for each start,
 * then reads those records back. The script and the C++ side meet only in the records folder:
 * Starts() parses what lies there, and WaitForStart() polls Starts() until the wanted arguments
 * turn up or the wait is over.
 */
#include "support/recording_program.h"

#include "support/test_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr auto kStartWait = std::chrono::seconds(20);

// A record: the argument count, then each argument, each ended by a NUL.
// Written under a temporary name and renamed, so that a record is whole.
// The tools it needs are found whatever PATH the test gives it.
constexpr const char* kScript = R"(#!/bin/sh
PATH=/usr/bin:/bin
records='%s'
part=$(mktemp "$records/.part.XXXXXX") || exit 1
printf '%%s\0' "$#" "$@" > "$part"
mv "$part" "$records/start.${part##*.}"
)";

// A start with the arguments "a" and "b c" is stored as "2", "a", "b c": three fields, less one
// for the count, match the 2. No fields or a wrong count gives the marker, which then shows up
// among the starts.
std::vector<std::string> ParseRecord(const std::string& bytes)
{
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (std::size_t end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
        fields.push_back(bytes.substr(begin, end - begin));
    if (fields.empty() || std::to_string(fields.size() - 1) != fields.front())
        return {"(damaged record)"};
    fields.erase(fields.begin());
    return fields;
}

}  // namespace

RecordingProgram::RecordingProgram(const fs::path& folder, const std::string& name)
    : m_path(folder / name), m_records(folder / (name + ".starts"))
{
    fs::create_directories(m_records);
    // kScript is a format: %s becomes the records folder and %% a single %. The length snprintf
    // returns then cuts the buffer down to the text.
    std::string script(std::size_t(4096), '\0');
    script.resize(std::size_t(std::snprintf(script.data(), script.size(), kScript, m_records.c_str())));
    TestDir::WriteFile(m_path, script);
    fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::vector<std::string>> RecordingProgram::Starts() const
{
    std::vector<std::vector<std::string>> starts;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_records)) {
        // Names beginning with ".part." are records still being written.
        if (entry.path().filename().string().starts_with("start."))
            starts.push_back(ParseRecord(TestDir::ReadFile(entry.path())));
    }
    return starts;
}

bool RecordingProgram::WaitForStart(const std::vector<std::string>& arguments) const
{
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    for (;;) {
        const auto starts = Starts();
        // The whole list must match, in order; an earlier start counts too, as its record stays in
        // the folder.
        if (std::find(starts.begin(), starts.end(), arguments) != starts.end())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace testsupport
