// The --include patterns of list and extract: which stored paths are asked
// for, and which patterns matched nothing.
#pragma once

#include "cli/command_line.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A stored path is asked for when a pattern matches it whole, or matches the
// part of it before one of its '\' (the pattern names a folder: its whole
// subtree is asked for). In a pattern '/' is a '\' too, '*' matches any run
// of characters, '\' included, and '?' one character (one UTF-8 sequence).
// With no pattern every path is asked for.
class IncludePatterns {
public:
    explicit IncludePatterns(std::vector<std::string> patterns);

    // Whether storedPath (UTF-8, '\'-separated) is asked for, its letters
    // compared without ASCII case when ignoreCase says so (the case rule of
    // the drive read from or written to); notes the patterns that match it.
    bool Asks(std::string_view storedPath, bool ignoreCase);
    // The patterns, as given, that have matched no path so far.
    std::vector<std::string> Unmatched() const;

private:
    struct Pattern {
        std::string given;
        std::string text;   // '/' made '\'
        std::string upper;  // text, ASCII letters upper-cased
        bool matched = false;
    };
    std::vector<Pattern> m_patterns;
};

// The option --include PATTERN of line, repeatable, each pattern taken into
// patterns.
void TakeIncludePatterns(CommandLine& line, std::vector<std::string>& patterns);

// Whether pattern ('*', '?', no case folding) matches the whole of text.
bool MatchesPathPattern(std::string_view pattern, std::string_view text);

}  // namespace cli
