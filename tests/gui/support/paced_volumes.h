// Volume files as slow as a removable medium, made by the test hook of the
// platform layer (a build with KV_TEST_HOOKS only): for tests of what a run
// page shows while a slow medium is written and read.
#pragma once

#ifdef KV_TEST_HOOKS

#include "platform/test_hooks.h"

#include <cstdint>

namespace guitest {

// While it exists, waiting for the write-back of the volume files and
// reading them take as long as on a medium that writes and reads so many
// bytes a second.
class PacedVolumes {
public:
    PacedVolumes(std::uint64_t writeBytesPerSecond, std::uint64_t readBytesPerSecond)
    {
        platform::test_hooks::SetMediumPace("BKUP_*.KVA", writeBytesPerSecond, readBytesPerSecond);
    }
    ~PacedVolumes() { platform::test_hooks::SetMediumPace("", 0, 0); }
    PacedVolumes(const PacedVolumes&) = delete;
    PacedVolumes& operator=(const PacedVolumes&) = delete;
};

}  // namespace guitest

#endif
