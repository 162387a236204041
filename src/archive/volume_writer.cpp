/*
 * Gathers the bytes for a volume in one buffer and writes them out in blocks. The buffer's first
 * byte belongs at m_bufferStart, where the file's own position also stands between calls. Nothing
 * is flushed on destruction, so the last bytes reach the file only through a closing Flush.
 */
#include "archive/volume_writer.h"

#include <algorithm>
#include <cstring>

using platform::File;

VolumeWriter::VolumeWriter(File& volume, std::uint32_t bufferSize)
    : m_volume(volume),
      m_bufferSize(bufferSize),
      m_buffer(std::make_unique<std::uint8_t[]>(bufferSize)),
      m_bufferStart(volume.GetPosition())
{}

std::span<std::uint8_t> VolumeWriter::Room(std::uint32_t most)
{
    if (m_used == m_bufferSize)
        Flush();
    return {m_buffer.get() + m_used, std::min(most, m_bufferSize - m_used)};
}

void VolumeWriter::Commit(std::uint32_t count)
{
    // The count must not exceed the span Room last gave, since Room subtracts m_used from the
    // buffer size.
    m_used += count;
}

void VolumeWriter::Put(const void* bytes, std::uint32_t count)
{
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const std::span<std::uint8_t> room = Room(count);
        std::memcpy(room.data(), from, room.size());
        Commit(std::uint32_t(room.size()));
        from += room.size();
        count -= std::uint32_t(room.size());
    }
}

void VolumeWriter::PutAt(std::uint64_t offset, const void* bytes, std::uint32_t count)
{
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    // The part already written goes to the file, the rest into the buffer.
    if (offset < m_bufferStart) {
        // With m_bufferStart at 1000, 304 bytes put at 900 split into 100 for the file and 204 for
        // the buffer.
        const auto written = std::uint32_t(std::min<std::uint64_t>(count, m_bufferStart - offset));
        m_volume.Seek(std::int64_t(offset), File::From::Begin);
        m_volume.Write(from, written);
        // Flush writes at the file's current position, so that has to return to the end of the
        // written part.
        m_volume.Seek(std::int64_t(m_bufferStart), File::From::Begin);
        offset += written;
        from += written;
        count -= written;
    }
    if (count > 0)
        std::memcpy(m_buffer.get() + (offset - m_bufferStart), from, count);
}

void VolumeWriter::Flush()
{
    if (m_used == 0)
        return;
    m_volume.Write(m_buffer.get(), m_used);
    m_bufferStart += m_used;
    m_used = 0;
}
