/*
 * Hands out a volume's bytes through one buffer, with Take as the step that Read and Skip repeat.
 * Refill loads the next block once the buffer is used up; m_bufferStart is the file offset of the
 * buffer's first byte and m_next the place reached in it. Pages from m_droppedTo up to
 * m_bufferStart have been read but not yet dropped from the cache.
 */
#include "archive/volume_reader.h"

#include <algorithm>
#include <cstring>

bool VolumeReader::Open(const std::string& path, std::uint32_t blockSize, int* error, bool askedOnly)
{
    Close();
    m_askedOnly = askedOnly;
    if (!m_file.Open(path, platform::File::Mode::Read, error))
        return false;
    // The buffer outlives Close, so volumes opened one after another with the same block size
    // share one allocation.
    if (!m_buffer || m_blockSize != blockSize) {
        m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize);
        m_blockSize = blockSize;
    }
    m_length = m_file.GetLength();
    return true;
}

bool VolumeReader::Refill(std::uint32_t asked)
{
    m_bufferStart += m_filled;
    m_filled = 0;
    m_next = 0;
    // With full blocks of 262144 bytes this drops after every 64 blocks.
    if (m_bufferStart - m_droppedTo >= kDropStep)
        DropRead();
    m_filled = m_file.Read(m_buffer.get(), m_askedOnly ? std::min(asked, m_blockSize) : m_blockSize);
    return m_filled > 0;
}

std::span<const std::uint8_t> VolumeReader::Take(std::uint32_t most)
{
    if (m_next == m_filled && !Refill(most))
        return {};
    const std::uint32_t count = std::min(most, m_filled - m_next);
    // The span points into the buffer, so its bytes hold only until the next refill.
    const std::span<const std::uint8_t> taken(m_buffer.get() + m_next, count);
    m_next += count;
    return taken;
}

std::uint32_t VolumeReader::Read(void* out, std::uint32_t count)
{
    auto* to = static_cast<std::uint8_t*>(out);
    std::uint32_t done = 0;
    while (done < count) {
        const std::span<const std::uint8_t> part = Take(count - done);
        if (part.empty())
            break;
        std::memcpy(to + done, part.data(), part.size());
        done += std::uint32_t(part.size());
    }
    return done;
}

std::uint32_t VolumeReader::Skip(std::uint32_t count)
{
    std::uint32_t done = 0;
    while (done < count) {
        const std::span<const std::uint8_t> part = Take(count - done);
        if (part.empty())
            break;
        done += std::uint32_t(part.size());
    }
    return done;
}

std::uint32_t VolumeReader::SkipUnread(std::uint32_t count)
{
    if (count <= m_filled - m_next) {
        m_next += count;
        return count;
    }
    const std::uint64_t from = GetPosition();
    // Cut at the volume's end: with 100 bytes left, a skip of 300 returns 100.
    const std::uint64_t to = std::min(from + count, m_length);
    m_bufferStart += m_filled;
    DropRead();
    m_file.Seek(std::int64_t(to), platform::File::From::Begin);
    m_bufferStart = to;
    // The bytes jumped over were never read here, so the next drop begins behind them.
    m_droppedTo = to;
    m_filled = 0;
    m_next = 0;
    return std::uint32_t(to - from);
}

void VolumeReader::DropRead()
{
    m_file.DropCache(m_droppedTo, m_bufferStart - m_droppedTo);
    m_droppedTo = m_bufferStart;
}

void VolumeReader::Close()
{
    // A drop that fails leaves clean pages in the cache: nothing to report.
    if (m_file.IsOpen()) {
        m_bufferStart += m_filled;
        try {
            DropRead();
        } catch (const platform::FileException&) {
        }
    }
    m_file.Close();
    m_filled = 0;
    m_next = 0;
    m_bufferStart = 0;
    m_droppedTo = 0;
    m_length = 0;
}
