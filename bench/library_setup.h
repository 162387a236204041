// What the benchmarks of the music library share: the user data directory's
// fixed files with a music database, and the registry that finds the
// database component.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// dataDir\Backup with the rights file, the disc-information files and
// VtData.mdb, whose contents records name contents and whose packages
// records name packages (drive-form paths).
void MakeLibraryDatabase(const std::filesystem::path& dataDir, const std::vector<std::string>& contents,
                         const std::vector<std::string>& packages);

// configDir/registry.ini: the user data directory C:\Data\ and the database
// component at vantisLibrary.
void WriteLibraryRegistry(const std::filesystem::path& configDir, const std::filesystem::path& vantisLibrary);

}  // namespace bench
