// Puts a file written front to back on its medium while it grows, so that
// at most two blocks of it wait in the page cache and the flush at its end
// is short: each block is started once it is written, and the block before
// it waited for, each reported as it reaches the medium. Both go a step at
// a time: the medium reports bytes written only as whole requests complete,
// and a request is made of no more than one start asked for.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <functional>
#include <utility>

class WriteBehind {
public:
    // The file's write-back, as platform::File::WriteBack makes it: false
    // where the file system refuses, and nothing is asked of it after that.
    using Call = std::function<bool(std::uint64_t offset, std::uint64_t length, platform::File::WriteBackStep step)>;
    // Told the bytes from the file's start that are on the medium; false
    // stops the write-behind.
    using Report = std::function<bool(std::uint64_t onMedium)>;

    static constexpr std::uint64_t kBlock = 8 * 1048576;
    static constexpr std::uint64_t kStep = 1048576;

    explicit WriteBehind(Call call) : m_call(std::move(call)) {}

    // The file holds its first end bytes: each whole block among them is
    // started, and everything before the last block started waited for.
    // False when report said stop.
    bool Written(std::uint64_t end, const Report& report);
    // Starts the rest of the first end bytes and waits for all of them.
    bool Finish(std::uint64_t end, const Report& report);

private:
    void Start(std::uint64_t end);
    bool WaitUpTo(std::uint64_t end, const Report& report);

    Call m_call;
    std::uint64_t m_started = 0;
    std::uint64_t m_onMedium = 0;
    bool m_refused = false;
};
