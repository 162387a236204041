/*
 * Lets a command line take folders of the host system while the file calls below work on drive
 * paths. DriveFolder turns a host folder into a drive path ending in a backslash, FindVolume
 * searches such folders in the order given, and HostForm goes the other way. PrintLine and
 * PrintError send their text through Printable, so that control characters and broken bytes in a
 * file name come out as escapes. DriveFolder and FindVolume hand their error text to the caller;
 * DriveFolders prints it.
 */
#include "cli/cli_support.h"

#include "archive/volume_set.h"
#include "platform/drive_map.h"
#include "platform/file.h"
#include "platform/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text and its
// code point; 0 when the first byte begins none (a stray continuation byte,
// a cut sequence, an overlong form, a surrogate or a value past U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // text must not be empty, as its first byte is read before any length check; the loop in
    // Printable sees to that.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The lowest code point that needs a sequence of this length; anything below it is an overlong
    // form. C0 80 passes the lead test but decodes to 0, below 0x80, and is refused at the end.
    char32_t smallest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2;
        smallest = 0x80;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        smallest = 0x800;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        smallest = 0x10000;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 41 = 233,
        // which is U+00E9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void AppendHex(std::string& out, const char* escape, unsigned value, int digits)
{
    static const char kHex[] = "0123456789abcdef";
    out += escape;
    // The highest digit comes first: two digits use the shifts 4 and 0, so 0x1B is written as 1b.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

}  // namespace

bool DriveFolder(const std::string& hostFolder, std::string& driveFolder, std::string& error)
{
    char resolved[PATH_MAX];
    // The drive map is asked about the resolved path, with symbolic links and dot segments gone.
    if (!realpath(hostFolder.c_str(), resolved)) {
        error = hostFolder + ": " + (errno == ENOENT ? std::string("no such folder") : std::strerror(errno));
        return false;
    }
    if (!platform::ToDrivePath(resolved, driveFolder)) {
        const std::string fault = platform::DriveMapFault();
        error = fault.empty() ? hostFolder + ": not on any drive of the drive map" : "the drive map " + fault;
        return false;
    }
    const DWORD attributes = platform::GetFileAttributes(driveFolder);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it needs a test
    // of its own.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = hostFolder + ": not a folder";
        return false;
    }
    if (driveFolder.back() != '\\')
        driveFolder += '\\';
    return true;
}

bool DriveFolders(const std::vector<std::string>& hostFolders, std::vector<std::string>& driveFolders)
{
    for (const std::string& folder : hostFolders) {
        std::string drive, error;
        if (!DriveFolder(folder, drive, error)) {
            // The folders converted before the bad one stay in driveFolders.
            PrintError(error);
            return false;
        }
        driveFolders.push_back(drive);
    }
    return true;
}

std::string HostForm(const std::string& drivePath)
{
    std::string host;
    return platform::ToHostPath(drivePath, host) ? host : drivePath;
}

bool FindVolume(const std::vector<std::string>& driveFolders, int volume, std::uint32_t setId,
                std::string& path, VOLUME_HEADER& header, std::string& error)
{
    error.clear();
    for (const std::string& folder : driveFolders) {
        const std::string candidate = FindVolumePath(folder, volume);
        const DWORD attributes = platform::GetFileAttributes(candidate);
        // A missing file or a folder of that name is passed over without a note in error.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::string problem;
        // Volumes are counted from 1 here but from 0 in the header, hence volume - 1 in this call
        // and wVolume + 1 in the message below: a wVolume of 2 is reported as volume 3.
        const HRESULT check = CheckNextVolumeFile(candidate, setId, std::uint32_t(volume - 1), header);
        // Saved at once, since the string work below may change errno.
        const int readError = errno;
        switch (check) {
        case kHeaderValid:
            // error may still hold the problems of earlier folders here; only the return value
            // tells success.
            path = candidate;
            return true;
        case kVolumeOutOfOrder:
            problem = "holds volume " + std::to_string(header.wVolume + 1);
            break;
        case kVolumeSetMismatch:
            problem = "belongs to another backup set";
            break;
        case kBadVersion:
            problem = "has an unknown volume version";
            break;
        case kVolumeOpenFailed:
            problem = OpenProblem(readError);
            break;
        default:
            problem = "is not a backup volume";
            break;
        }
        error += (error.empty() ? "" : "; ") + candidate + " " + problem;
    }
    // Still empty only when no folder held a file of that name; otherwise the problems found are
    // the better answer.
    if (error.empty())
        error = VolumePath("", volume) + " was not found in any of the given folders";
    return false;
}

std::string OpenProblem(int error)
{
    if (error == EINVAL)
        return "cannot be opened: not a regular file";
    return std::string("cannot be read: ") + std::strerror(error);
}

std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, codePoint);
        if (length == 0) {
            // Only one byte is dropped, so that decoding can pick up again at the next: the bytes
            // FF 41 come out as \xffA.
            AppendHex(out, "\\x", static_cast<unsigned char>(text[0]), 2);
            text.remove_prefix(1);
            continue;
        }
        if (codePoint == '\n')
            out += "\\n";
        else if (codePoint == '\r')
            out += "\\r";
        else if (codePoint == '\t')
            out += "\\t";
        else if (codePoint < 0x20 || codePoint == 0x7F)
            AppendHex(out, "\\x", unsigned(codePoint), 2);
        else if (codePoint >= 0x80 && codePoint < 0xA0)
            AppendHex(out, "\\u", unsigned(codePoint), 4);
        else
            out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

std::string AttributeLetters(DWORD attributes)
{
    std::string letters;
    // Each letter has a fixed place: read-only and archive together give R--A.
    letters += attributes & FILE_ATTRIBUTE_READONLY ? 'R' : '-';
    letters += attributes & FILE_ATTRIBUTE_HIDDEN ? 'H' : '-';
    letters += attributes & FILE_ATTRIBUTE_SYSTEM ? 'S' : '-';
    letters += attributes & FILE_ATTRIBUTE_ARCHIVE ? 'A' : '-';
    return letters;
}

std::string Counted(std::uint64_t count, std::string_view noun)
{
    // Only 1 takes the bare noun; 0 gets the plural s as well.
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

void PrintLine(const std::string& line)
{
    // The line end is added after the escaping, so that a line break inside the text cannot split
    // the line.
    std::cout << Printable(line) << "\n";
}

void PrintError(const std::string& message)
{
    std::cerr << "kvbackup: " << Printable(message) << "\n";
}

}  // namespace cli
