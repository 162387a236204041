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
    std::exit(1);
}

void Shell(const std::string& command)
{
    Check(std::system(command.c_str()) == 0, command);
}

void MakeTree(const fs::path& root)
{
    std::mt19937_64 gen(42);
    std::vector<char> block(1 << 20);
    for (char& c : block)
        c = char(gen());
    auto write = [&](const fs::path& path, std::size_t size) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        while (size > 0) {
            const std::size_t n = std::min(size, block.size());
            block[gen() % block.size()] ^= 1;  // no two files alike
            out.write(block.data(), std::streamsize(n));
            size -= n;
        }
        Check(bool(out), "writing " + path.string());
    };
    std::uniform_int_distribution<std::size_t> large(3 << 20, 30 << 20), small(1 << 10, 64 << 10);
    for (int i = 0; i < 60; ++i)
        write(root / ("Album " + std::to_string(i / 10)) / ("track " + std::to_string(i) + ".wma"), large(gen));
    for (int i = 0; i < 2000; ++i)
        write(root / "LocalDB" / std::to_string(i / 100) / ("disc" + std::to_string(i) + ".dat"), small(gen));
}

void DropTree(const fs::path& root)
{
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = open(entry.path().c_str(), O_RDONLY);
        Check(fd >= 0, "opening " + entry.path().string());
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
