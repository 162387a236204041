// Reads a volume front to back through one large buffer: few system calls
// for a volume of many small pieces, and the pages read dropped behind in
// steps of kDropStep (each drop costs the kernel a pass over every CPU).
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class VolumeReader {
public:
    // Opens path for reading in blocks of blockSize bytes.
    // False with the errno value in *error.
    // With askedOnly, a read takes no more than what the caller asked for,
    // so that every byte is read as late as possible.
    bool Open(const std::string& path, std::uint32_t blockSize, int* error, bool askedOnly = false);
    std::uint64_t GetLength() const { return m_length; }
    // Offset in the volume of the next byte handed out.
    std::uint64_t GetPosition() const { return m_bufferStart + m_next; }

    // Copies count bytes; fewer only at the end of the volume.
    std::uint32_t Read(void* out, std::uint32_t count);
    // At most most bytes from the buffer, in place; empty only at the end.
    std::span<const std::uint8_t> Take(std::uint32_t most);
    // Passes count bytes; fewer only at the end of the volume.
    std::uint32_t Skip(std::uint32_t count);
    // Passes count bytes as Skip does, without reading those the buffer
    // does not hold: for a walk over the records alone.
    std::uint32_t SkipUnread(std::uint32_t count);
    void Close();

private:
    // Reads the next block; false at the end of the volume.
    bool Refill(std::uint32_t asked);

    static constexpr std::uint64_t kDropStep = 16 * 1048576;
    // Drops the pages read so far.
    void DropRead();

    platform::File m_file;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint32_t m_blockSize = 0;
    std::uint32_t m_filled = 0;
    std::uint32_t m_next = 0;
    std::uint64_t m_bufferStart = 0;
    std::uint64_t m_droppedTo = 0;
    std::uint64_t m_length = 0;
    bool m_askedOnly = false;
};
