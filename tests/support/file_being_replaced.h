// Whether a process is writing the new file that is to replace a target:
// open without a name in the target's folder, or under its temporary name.
#pragma once

#include <filesystem>

#include <sys/types.h>

namespace testsupport {

bool WritingReplacement(const std::filesystem::path& target, pid_t pid);

}  // namespace testsupport
