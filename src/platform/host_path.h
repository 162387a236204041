// Lexical handling of paths: nothing is looked up on the file system and no
// symbolic link is followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The components of path split at any of separators, empty ones and "."
// dropped, ".." removing the component before it but never climbing above
// the start.
std::vector<std::string> NormalizedComponents(std::string_view path, std::string_view separators);

// base + "/" + components, for a normalised absolute base ("/" included).
std::string JoinHostPath(const std::string& base, const std::vector<std::string>& components);

// An absolute host path in its lexically normalised form ("/a/./b/../c/" -> "/a/c").
std::string NormalizeHostPath(std::string_view absolutePath);

// Whether normalised absolute path is dir or lies under it (whole components).
bool HostPathHolds(std::string_view dir, std::string_view path);

}  // namespace platform
