/*
 * Builds the file trees that the benchmarks read and copy, and gives them one way to stop on an
 * error. MakeTree and MakeSmallFiles draw sizes and bytes from a generator with a fixed seed,
 * while DropTree and TreeBytes walk a finished tree. Failed commands, opens and writes end in
 * Check, which runs the cleanup kept in g_cleanup, so a benchmark calls OnFailure before the steps
 * whose leftovers it wants removed.
 */
#include "bench_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace bench {
namespace {

// Empty until OnFailure is called; a second call replaces the first cleanup.
std::function<void()> g_cleanup;

}  // namespace

void OnFailure(std::function<void()> cleanup)
{
    g_cleanup = std::move(cleanup);
}

void Check(bool ok, const std::string& what)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: %s failed\n", program_invocation_short_name, what.c_str());
    if (g_cleanup)
        g_cleanup();
    // std::exit does not unwind the stack, so destructors of the caller's locals do not run; hence
    // the cleanup hook.
    std::exit(1);
}

void Shell(const std::string& command)
{
    Check(std::system(command.c_str()) == 0, command);
}

std::string Quoted(const std::filesystem::path& path)
{
    std::string quoted = "'";
    quoted.append(path.string()).append("'");
    return quoted;
}

namespace {

// Random bytes, one bit of them changed for each file so that no two are alike.
class Content {
public:
    // Keeps a reference to gen, which must outlive this object, and draws one value per byte of
    // the 1 MiB block.
    explicit Content(std::mt19937_64& gen) : m_gen(gen), m_block(1 << 20)
    {
        for (char& c : m_block)
            c = char(gen());
    }
    void Write(const fs::path& path, std::size_t size)
    {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        while (size > 0) {
            const std::size_t n = std::min(size, m_block.size());
            // The flipped bit stays flipped for later chunks and files; a 3 MiB file takes three
            // passes, with one flip before each.
            m_block[m_gen() % m_block.size()] ^= 1;
            out.write(m_block.data(), std::streamsize(n));
            size -= n;
        }
        Check(bool(out), "writing " + path.string());
    }

private:
    std::mt19937_64& m_gen;
    std::vector<char> m_block;
};

}  // namespace

void MakeSmallFiles(const fs::path& root, int count)
{
    std::mt19937_64 gen(16);
    std::uniform_int_distribution<std::size_t> size(1 << 10, 4 << 10);
    std::vector<std::uint64_t> bytes;
    for (int i = 0; i < count; ++i) {
        const fs::path path = root / "My Folder" / std::to_string(i / 1000) / ("cover " + std::to_string(i) + ".jpg");
        fs::create_directories(path.parent_path());
        // Rounds down to whole 8-byte words: a drawn size of 1030 gives 128 words, a file of 1024
        // bytes.
        bytes.resize(size(gen) / sizeof(std::uint64_t));
        for (std::uint64_t& word : bytes)
            word = gen();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() * sizeof(std::uint64_t)));
        Check(bool(out), "writing " + path.string());
    }
}

void MakeTree(const fs::path& root, int largeFiles, int smallFiles)
{
    // Sizes and content share this generator, so adding or moving a draw changes everything
    // written after it.
    std::mt19937_64 gen(42);
    Content content(gen);
    auto write = [&](const fs::path& path, std::size_t size) { content.Write(path, size); };
    std::uniform_int_distribution<std::size_t> large(3 << 20, 30 << 20), small(1 << 10, 64 << 10);
    for (int i = 0; i < largeFiles; ++i)
        write(root / ("Album " + std::to_string(i / 10)) / ("track " + std::to_string(i) + ".wma"), large(gen));
    for (int i = 0; i < smallFiles; ++i)
        write(root / "LocalDB" / std::to_string(i / 100) / ("disc" + std::to_string(i) + ".dat"), small(gen));
}

void DropTree(const fs::path& root)
{
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = open(entry.path().c_str(), O_RDONLY);
        Check(fd >= 0, "opening " + entry.path().string());
        // Length 0 means up to the end of the file. Dirty pages stay cached, so DropCaches syncs
        // before it calls DropTree.
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

std::uint64_t TreeBytes(const fs::path& root)
{
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

}  // namespace bench
