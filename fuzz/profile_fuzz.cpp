// The profile (INI) writer and section reader: an entry written reads back
// with its value, and every other line of the file stays byte for byte.
//
// Input: section NUL key NUL value [NUL file]. Without the third NUL the file
// does not exist before the write. Names and values that the profile
// functions cannot hold as given (line ends, blanks around them, a ']' in a
// section name, a key that reads as a comment, a section or holds '=') are
// left alone.
#include "work_folder.h"

#include "platform/ascii_case.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kProfile = "C:\\profile.ini";

fuzzing::WorkFolder& Work()
{
    static fuzzing::WorkFolder work({{'C', "files", false}});
    return work;
}

bool Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

bool Writable(std::string_view section, std::string_view key, std::string_view value)
{
    const auto holdsLineEnd = [](std::string_view text) { return text.find_first_of("\r\n") != text.npos; };
    return !section.empty() && !key.empty() && !holdsLineEnd(section) && !holdsLineEnd(key) &&
           !holdsLineEnd(value) && Trimmed(section) && Trimmed(key) && Trimmed(value) &&
           section.find(']') == section.npos && key.find('=') == key.npos &&
           std::string_view(";#[").find(key.front()) == std::string_view::npos;
}

struct Line {
    std::string text;
    std::string end;  // "", "\n" or "\r\n"

    bool operator==(const Line&) const = default;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == text.npos) {
            lines.push_back({std::string(text), ""});
            break;
        }
        std::string_view line = text.substr(0, newline);
        const bool crlf = line.ends_with('\r');
        if (crlf)
            line.remove_suffix(1);
        lines.push_back({std::string(line), crlf ? "\r\n" : "\n"});
        text.remove_prefix(newline + 1);
    }
    return lines;
}

// Whether a line of the old file is kept in the new one; the last line may
// gain the line end it lacked, so that a line can follow it (a CR that ended
// it then becomes part of that line end).
bool Kept(const Line& now, const Line& before, bool lastBefore)
{
    if (now == before)
        return true;
    const std::string bytes = now.text + now.end;
    if (!lastBefore || !before.end.empty() || !bytes.starts_with(before.text))
        return false;
    const std::string_view added = std::string_view(bytes).substr(before.text.size());
    return added == "\n" || added == "\r\n";
}

void CheckOtherLinesKept(const std::vector<Line>& before, const std::vector<Line>& now, const std::string& section,
                         const std::string& entry, const std::string& value)
{
    const std::size_t last = before.size() - 1;  // wraps when empty; compared only with indices below size
    if (now.size() == before.size()) {
        // The value of an existing entry was replaced.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (now[i] == before[i])
                continue;
            ++changed;
            const std::size_t equals = before[i].text.find('=');
            // A last line that ends in a lone CR keeps it after its new value.
            const bool loneCr = i == last && before[i].end.empty() && before[i].text.ends_with('\r');
            if (equals == std::string::npos || now[i].end != before[i].end ||
                now[i].text != before[i].text.substr(0, equals + 1) + value + (loneCr ? "\r" : ""))
                fuzzing::Violated("line " + std::to_string(i + 1) + " was changed into \"" + now[i].text + "\"");
        }
        if (changed > 1)
            fuzzing::Violated("more than one line was changed");
        return;
    }
    std::size_t at = 0;
    while (at < before.size() && at < now.size() && Kept(now[at], before[at], at == last))
        ++at;
    if (now.size() == before.size() + 1) {
        // The entry was inserted at line at.
        if (now[at].text != entry || now[at].end.empty())
            fuzzing::Violated("line " + std::to_string(at + 1) + " is not the new entry: \"" + now[at].text + "\"");
        for (std::size_t i = at; i < before.size(); ++i) {
            if (!Kept(now[i + 1], before[i], i == last))
                fuzzing::Violated("line " + std::to_string(i + 1) + " was not kept after the new entry");
        }
        return;
    }
    if (now.size() == before.size() + 2 && at == before.size()) {
        // The section was added at the end.
        if (now[at].text != "[" + section + "]" || now[at + 1].text != entry)
            fuzzing::Violated("the section added at the end is \"" + now[at].text + "\", \"" + now[at + 1].text +
                              "\"");
        return;
    }
    fuzzing::Violated("the file went from " + std::to_string(before.size()) + " to " + std::to_string(now.size()) +
                      " lines, with line " + std::to_string(at + 1) + " changed");
}

// The value of the first entry key in the section as the section reader
// gives it; false when there is none.
bool ReadBack(const std::string& section, const std::string& key, std::size_t bufferSize, std::string& value)
{
    std::vector<char> buffer(bufferSize);
    const std::size_t result = platform::GetPrivateProfileSection(section, buffer.data(), buffer.size(), kProfile);
    for (const std::string& line : platform::ProfileSectionLines(buffer.data(), result, buffer.size())) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && platform::EqualsNoCase(std::string_view(line).substr(0, equals), key)) {
            value = line.substr(equals + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::WorkFolder& work = Work();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t afterSection = input.find('\0');
    const std::size_t afterKey = input.find('\0', afterSection + 1);
    if (afterSection == input.npos || afterKey == input.npos)
        return 0;
    const std::size_t afterValue = input.find('\0', afterKey + 1);
    const bool exists = afterValue != input.npos;
    const std::string section(input.substr(0, afterSection));
    const std::string key(input.substr(afterSection + 1, afterKey - afterSection - 1));
    const std::string value(input.substr(afterKey + 1, exists ? afterValue - afterKey - 1 : input.npos));
    if (!Writable(section, key, value))
        return 0;
    const std::string before = exists ? std::string(input.substr(afterValue + 1)) : std::string();

    const auto path = work.Path("files/profile.ini");
    work.Empty("files");
    if (exists)
        fuzzing::WriteHostFile(path, before);
    if (!platform::WritePrivateProfileString(section, key, value, kProfile))
        fuzzing::Violated("the entry could not be written");
    const std::string now = fuzzing::ReadHostFile(path);

    // A NUL in a line ends the section reader's list of NUL-separated lines
    // early, as it does on Windows: such a file is not a text file.
    std::string read;
    if (now.find('\0') == std::string::npos && !ReadBack(section, key, now.size() + 2, read))
        fuzzing::Violated("the entry written does not read back");
    if (now.find('\0') == std::string::npos && read != value)
        fuzzing::Violated("the entry reads back as \"" + read + "\"");
    CheckOtherLinesKept(SplitLines(before), SplitLines(now), section, key + "=" + value, value);

    // A buffer too small for the section gives what fits, never more.
    const std::size_t small = 2 + now.size() % 64;
    std::vector<char> buffer(small);
    const std::size_t result = platform::GetPrivateProfileSection(section, buffer.data(), small, kProfile);
    if (result > small - 2 || buffer[result] != '\0')
        fuzzing::Violated("the section reader overran a buffer of " + std::to_string(small) + " bytes");
    return 0;
}
