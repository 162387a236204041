// Windows' matching of a file name against a pattern with '*' and '?'.
#pragma once

#include <string_view>

namespace platform {

// '*' matches any run of characters, '?' one character (one UTF-8 sequence);
// ASCII letters match without case. As on Windows, a pattern ending in ".*"
// also matches a name without that extension ("*.*" matches every name).
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace platform
