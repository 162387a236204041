/*
 * Decides which stored paths the --include patterns ask for. The constructor brings each pattern
 * into stored form, Asks tests a path and its parent folders against all of them and marks those
 * that matched, and Unmatched names the rest, so it means something only after all paths went
 * through Asks.
 */
#include "cli/include_patterns.h"

#include "platform/case_rule.h"

#include <algorithm>

namespace cli {
namespace {

// The length of the UTF-8 sequence that begins with lead: 1 for ASCII and
// for a byte that begins none, so that every byte is one character at most.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    // Cut to what is left, so a sequence broken off at the end of the text is not read past it; at
    // must lie inside text.
    return std::min(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
}

}  // namespace

bool MatchesPathPattern(std::string_view pattern, std::string_view text)
{
    // The classic greedy match with one backtrack point: the last '*'.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            t += CharacterLength(text, t);
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            // The last '*' takes one more character and matching resumes behind it: "*.wma" on
            // "a.b.wma" fails at 'b', then succeeds from the second '.'.
            p = starP;
            starT += CharacterLength(text, starT);
            t = starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

IncludePatterns::IncludePatterns(std::vector<std::string> patterns)
{
    for (std::string& given : patterns) {
        std::string text = given;
        std::replace(text.begin(), text.end(), '/', '\\');
        // "Music/" thus matches the folder "Music"; a lone "\" stays.
        while (text.size() > 1 && text.back() == '\\')
            text.pop_back();
        std::string upper = platform::UpperAscii(text);
        m_patterns.push_back(Pattern{std::move(given), std::move(text), std::move(upper)});
    }
}

bool IncludePatterns::Asks(std::string_view storedPath, bool ignoreCase)
{
    if (m_patterns.empty())
        return true;
    const std::string path = ignoreCase ? platform::UpperAscii(std::string(storedPath)) : std::string(storedPath);
    bool asked = false;
    // No early exit, since each pattern that matches must be marked for Unmatched.
    for (Pattern& pattern : m_patterns) {
        const std::string& text = ignoreCase ? pattern.upper : pattern.text;
        bool matches = MatchesPathPattern(text, path);
        // For "Music\x\a.wma" this tries "Music", then "Music\x", so a matched folder brings in
        // everything below it.
        for (std::size_t at = path.find('\\'); !matches && at != std::string::npos; at = path.find('\\', at + 1))
            matches = MatchesPathPattern(text, std::string_view(path).substr(0, at));
        pattern.matched = pattern.matched || matches;
        asked = asked || matches;
    }
    return asked;
}

std::vector<std::string> IncludePatterns::Unmatched() const
{
    std::vector<std::string> unmatched;
    for (const Pattern& pattern : m_patterns)
        if (!pattern.matched)
            unmatched.push_back(pattern.given);
    return unmatched;
}

void TakeIncludePatterns(CommandLine& line, std::vector<std::string>& patterns)
{
    line.Value("--include", [&patterns](const std::string& pattern) {
        patterns.push_back(pattern);
        return std::optional<std::string>();
    });
}

}  // namespace cli
