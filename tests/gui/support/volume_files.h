// Backup volume files as the tests of the backup and restore runs make, read
// and damage them by hand: the header fields that tell a set apart, a set
// written over several volumes, a piece whose data no longer matches its CRC.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace guitest {

struct VolumeHeaderFields {
    std::uint32_t setId = 0;
    int index = 0;  // 0-based within the set
    std::uint32_t records = 0;
    int continued = 0;
};

// The header of the volume at file (a host path); false for a file too short
// or without the volume signature.
bool ReadVolumeHeader(const std::filesystem::path& file, VolumeHeaderFields& fields);
// "volume 1: 3 records, continued 1" from the header, with the set id left out.
QString DescribeVolume(const std::filesystem::path& file);
// Gives the volume the set id of another set.
void ChangeSetId(const std::filesystem::path& file);
// Flips the first data byte of the piece of that record (0-based).
void DamagePiece(const std::filesystem::path& file, int record);

// Writes files (drive paths, stored relative to baseDir) as one set: volume
// k to volumePaths[k] with piecesPerVolume[k] pieces, the last volume taking
// the rest. True when every volume was written and verified.
bool WriteSet(const std::vector<std::string>& files, const std::string& baseDir,
              const std::vector<std::string>& volumePaths, const std::vector<int>& piecesPerVolume);

}  // namespace guitest
