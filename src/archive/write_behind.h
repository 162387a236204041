// Puts a file written front to back on its medium while it grows, so that
// little of it waits in the page cache and the flush at its end is short:
// each block is started once it is written, and the block before it waited
// for, each reported as it reaches the medium. A block holds what the medium
// writes in kBlockTime at the speed measured over the last block (from
// kMinBlock, the first block's, up to kBlock), so that at most about twice
// kBlockTime of writing waits whatever the medium's speed: deleting the file
// after a Cancel, which waits for what is being written, is short on a slow
// stick too. Both go a step at a time, no step larger than a block: the
// medium reports bytes written only as whole requests complete, and a
// request is made of no more than one start asked for.
#pragma once

#include "platform/file.h"

#include <chrono>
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
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::uint64_t kBlock = 8 * 1048576;
    static constexpr std::uint64_t kMinBlock = 256 * 1024;
    static constexpr std::uint64_t kStep = 1048576;
    static constexpr std::chrono::milliseconds kBlockTime{500};

    explicit WriteBehind(Call call, Now now = Clock::now) : m_call(std::move(call)), m_now(std::move(now)) {}

    // The file holds its first end bytes: each whole block among them is
    // started, and everything before the last block started waited for.
    // False when report said stop.
    bool Written(std::uint64_t end, const Report& report);
    // Starts the rest of the first end bytes and waits for all of them.
    bool Finish(std::uint64_t end, const Report& report);

    // The size of the next block.
    std::uint64_t Block() const { return m_block; }

private:
    void Start(std::uint64_t end);
    bool WaitUpTo(std::uint64_t end, const Report& report);
    // The block after one of bytes that took the medium elapsed.
    void Measure(std::uint64_t bytes, Clock::duration elapsed);

    Call m_call;
    Now m_now;
    std::uint64_t m_started = 0;
    std::uint64_t m_onMedium = 0;
    std::uint64_t m_block = kMinBlock;
    // The end of the block started before the last one, and when it was on
    // the medium.
    std::uint64_t m_lastWaited = 0;
    Clock::time_point m_lastWaitedAt{};
    bool m_measuring = false;
    bool m_refused = false;
};
