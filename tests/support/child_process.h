// Programs that the test kits run: a tool run to its end with its output,
// and a daemon run in the background until the kit ends it. Arguments go to
// the program as they are (no shell); a tool that does not end in time is
// killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// This process's environment with name set to value.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value);

// Runs args[0] (found on PATH) with stdin from stdinFile ("": /dev/null);
// output gets what it wrote to stdout and stderr. True when it exited with 0
// within timeout.
bool RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment, std::string& output,
                const std::filesystem::path& stdinFile = {}, std::chrono::seconds timeout = std::chrono::seconds(30));

// Starts args[0] (a full path) in folder (else here) with its output
// appended to log; the daemon gets SIGTERM when the thread that started it
// dies. -1 when it cannot.
pid_t StartDaemon(std::vector<std::string> args, std::vector<std::string> environment, const std::filesystem::path& log,
                  const std::filesystem::path& folder = {});

// Whether the child has ended (and is reaped now or was before).
bool ChildEnded(pid_t pid);

// Ends a child with SIGTERM, and with SIGKILL when it has not ended within
// grace. True when SIGTERM was enough.
bool EndChild(pid_t pid, std::chrono::milliseconds grace);

}  // namespace testsupport
