/*
 * Matches a name against a pattern with '*' and '?' without recursion: Match walks both strings
 * and, on a mismatch, lets the last '*' take one more character. MatchesWildcard tries the whole
 * pattern first and then, if it ends in ".*", the pattern without that ending.
 */
#include "platform/wildcard.h"

#include "platform/ascii_case.h"

#include <cstddef>

namespace platform {

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Greedy match that backtracks to the last '*' seen.
bool Match(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            ++n;
            while (n < name.size() && IsContinuationByte(name[n]))
                ++n;
        } else if (p < pattern.size() && AsciiUpper(pattern[p]) == AsciiUpper(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // "*ab" against "aab": 'b' fails on the second 'a', so the '*' takes the first 'a' and
            // "ab" is tried from there. Whole UTF-8 sequences are taken, so that a '?' never
            // starts inside a character.
            p = starP + 1;
            do {
                ++starN;
            } while (starN < name.size() && IsContinuationByte(name[starN]));
            n = starN;
        } else {
            return false;
        }
    }
    // The name is used up; only '*' can still match the nothing that is left.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name)
{
    if (Match(pattern, name))
        return true;
    return pattern.ends_with(".*") && Match(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace platform
