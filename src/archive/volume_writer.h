// Writes a volume front to back through one buffer, so that a volume of many
// small pieces costs few system calls; a piece's record, known only once its
// data is written, is put into the place kept for it, in the buffer while it
// is still there.
#pragma once

#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <span>

class VolumeWriter {
public:
    // Writes to volume from its current position on, in blocks of bufferSize.
    VolumeWriter(platform::File& volume, std::uint32_t bufferSize);

    // Offset in the volume of the next byte put.
    std::uint64_t GetPosition() const { return m_bufferStart + m_used; }
    // Offset in the volume up to which the bytes put have gone to the file.
    std::uint64_t GetWrittenEnd() const { return m_bufferStart; }
    // Room for at most most bytes at the position, to be filled and then
    // taken with Commit; never empty for most > 0.
    std::span<std::uint8_t> Room(std::uint32_t most);
    void Commit(std::uint32_t count);
    void Put(const void* bytes, std::uint32_t count);
    // Puts bytes again at offset, before the position.
    void PutAt(std::uint64_t offset, const void* bytes, std::uint32_t count);
    // Writes what the buffer holds; failures are raised as FileException.
    void Flush();

private:
    platform::File& m_volume;
    std::uint32_t m_bufferSize;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint32_t m_used = 0;
    std::uint64_t m_bufferStart;
};
