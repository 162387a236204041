// Music databases as the database component keeps them, made and read by
// hand with SQLite: the file paths of the contents and packages records.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace guitest {

struct MusicPaths {
    std::vector<std::string> contents;
    std::vector<std::string> packages;

    bool operator==(const MusicPaths&) const = default;
};

// Writes a database at file (a host path) with one record for each path.
void MakeMusicDatabase(const std::filesystem::path& file, const MusicPaths& paths);
// The paths of the records, in the order they were made.
MusicPaths ReadMusicPaths(const std::filesystem::path& file);

}  // namespace guitest
