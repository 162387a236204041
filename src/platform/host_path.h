// Lexical handling of paths: nothing is looked up on the file system and no
// symbolic link is followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Appends to host, a normalised absolute host path ("/" included), the
// components of path split at '/' or, when separators hold one, at '\\' too
// (separators is "/" or "\\/"): empty ones and "." are
// dropped, ".." removes the component before it but never climbs above
// what host held at the call.
void AppendNormalized(std::string& host, std::string_view path, std::string_view separators);

// Whether a Windows path below its drive ("\\a\\b") is already in normal
// form: a backslash before every component, no '/', no empty, "." or ".."
// component, no trailing backslash. Such a path needs no resolving.
bool IsPlainWindowsPath(std::string_view belowDrive);

// base + "/" + name, for a normalised absolute base ("/" included).
std::string JoinHostPath(const std::string& base, std::string_view name);

// An absolute host path in its lexically normalised form ("/a/./b/../c/" -> "/a/c").
std::string NormalizeHostPath(std::string_view absolutePath);

// Whether normalised absolute path is dir or lies under it (whole components).
bool HostPathHolds(std::string_view dir, std::string_view path);

}  // namespace platform
