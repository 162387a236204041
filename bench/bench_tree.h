// What the file benchmarks share: a music-library-like tree of about 1 GiB,
// its size, dropping its pages from the page cache, timing, and checks that
// end the benchmark with a message.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace bench {

// Ends the program with "<program>: <what> failed" unless ok, after the
// cleanup set with OnFailure.
void Check(bool ok, const std::string& what);
void OnFailure(std::function<void()> cleanup);
// Runs command through the shell; anything but success fails the benchmark.
void Shell(const std::string& command);
// path in single quotes, for a command run by the shell.
std::string Quoted(const std::filesystem::path& path);

// 60 files of 3-30 MiB in album folders of ten and 2000 files of 1-64 KiB in
// LocalDB folders of a hundred, random bytes, no two files alike; the same
// tree each time. A smaller tree takes fewer of each.
void MakeTree(const std::filesystem::path& root, int largeFiles = 60, int smallFiles = 2000);
// count files of 1-4 KiB in folders of a thousand, like a music library's
// cover images and playlists; the same each time.
void MakeSmallFiles(const std::filesystem::path& root, int count);
// Drops the tree's pages from the page cache so that the next read comes
// from the disk.
void DropTree(const std::filesystem::path& root);
std::uint64_t TreeBytes(const std::filesystem::path& root);

template <typename F>
double Seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
