// How full paths become stored paths in volume records and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stored_path {

// Text of a fixed-size field: up to its NUL, never past its size.
std::string FieldText(const char* field, std::size_t size);

// Stores text (code page 932, at most 259 bytes) into a 260-byte field,
// zero-filling the rest.
void SetField(char (&field)[260], std::string_view text);

// The stored form of a full path (both code page 932): the rest after baseDir
// when the path begins with it (compared without ASCII case, never matching a
// trail byte as a letter), else the full path.
std::string MakeStored(std::string_view fullPath, std::string_view baseDir);

// A stored path whose second character is ':' is absolute.
bool IsAbsolute(std::string_view storedPath);

// Whether a relative path stays under the folder it is joined to: its ".."
// segments ('\' and '/' both separate) never climb above it.
bool StaysUnder(std::string_view relativePath);

// The folders and name of path ('\\' or '/' between them), with empty and
// "." parts dropped and each ".." taking away the part before it (never
// climbing above the first).
std::vector<std::string_view> Segments(std::string_view path);

// Where a restore writes the file of a stored path (code page 932): a
// relative path under baseDir (UTF-8, ending in '\'); an absolute one at its
// recorded place or, with absoluteUnderBase, under baseDir in a folder named
// after its drive letter ("C:\Data\x" -> baseDir + "C\Data\x"). usable is
// false when the path cannot name a file there: not code page 932, empty,
// climbing out of baseDir with "..", or (under baseDir) no letter before the
// ':' or nothing after it.
std::string OutputPath(std::string_view stored, const std::string& baseDir, bool absoluteUnderBase, bool& usable);

// Code page 932 text for messages: converted where it can be, with \xNN for
// bytes that are not valid code page 932.
std::string ToDisplay(std::string_view cp932);

// A new backup-set identifier, 0..32767 as the C runtime's generator gives
// them, drawn from the kernel's random source: two sets begun in the same
// second get different ones but once in 32,768.
std::uint32_t DrawSetId();

}  // namespace stored_path
