// Runs a program as a user or a script would: stdout into a file, stderr
// into a file or onto a pseudo-terminal, and what each received.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Where the program's stderr goes.
enum class ErrorsTo { File, Terminal };

// Runs argv (argv[0] a path) with stdin from stdinPath (else /dev/null),
// stdout and stderr through files in scratch, or stderr onto a terminal of
// columns columns, read as it comes. A program still running after a minute
// is killed and the run fails.
Outcome RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                   ErrorsTo errorsTo = ErrorsTo::File, unsigned short columns = 80,
                   const std::filesystem::path& stdinPath = "/dev/null");

}  // namespace clitest
