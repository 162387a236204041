// What the kvbackup commands share: folder arguments in drive form, finding
// a volume among several folders, printing names safely.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Drive form of a host folder, ending in '\'. False, with the reason in
// error, when the folder does not exist or no mapped drive holds it.
bool DriveFolder(const std::string& hostFolder, std::string& driveFolder, std::string& error);

// DriveFolder of each host folder, in order; false, the reason printed, at
// the first that has none.
bool DriveFolders(const std::vector<std::string>& hostFolders, std::vector<std::string>& driveFolders);

// The host form of a drive path, as the user names it; the drive path itself
// where the drive map no longer reaches it (a medium taken out).
std::string HostForm(const std::string& drivePath);

// Finds volume number volume (from 1) of a set among the folders: the first
// file of that name in any letter case (FindVolumePath), in argument order,
// that CheckNextVolumeFile accepts after a volume of the set setId. False
// with every candidate's problem in error when there is none.
bool FindVolume(const std::vector<std::string>& driveFolders, int volume, std::uint32_t setId,
                std::string& path, VOLUME_HEADER& header, std::string& error);

// Why a volume could not be read, from the errno value its check left:
// "cannot be opened: not a regular file" for a FIFO, device or socket, else
// "cannot be read: " and the system's reason.
std::string OpenProblem(int error);

// Text that names come into (from volumes, media and the file system) made
// safe for a terminal: control characters (C0, DEL, C1) and bytes that are
// not UTF-8 are written as visible escapes (a line feed as \n, ESC as \x1b,
// CSI as \u009b), so that no name can move the cursor, clear the screen or
// begin a line of its own.
std::string Printable(std::string_view text);

// The attributes a listing shows: "RHSA", '-' for each one not set.
std::string AttributeLetters(DWORD attributes);

// A count and its noun, singular for one: "1 piece", "3 pieces".
std::string Counted(std::uint64_t count, std::string_view noun);

// One line on stdout, and one message on stderr after "kvbackup: ", each
// through Printable.
void PrintLine(const std::string& line);
void PrintError(const std::string& message);

}  // namespace cli
