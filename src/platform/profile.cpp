/*
 * Reads one section of an INI file into a NUL-separated buffer, and sets one value by rewriting
 * the file. Both directions load the whole text, split it into lines kept as byte offsets and look
 * the section up among them. The reader builds trimmed copies of the entries; the writer uses the
 * offsets to splice the new value between untouched stretches of the original text. Nothing is
 * kept between calls.
 */
#include "platform/profile.h"

#include "platform/ascii_case.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/replacement_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

// For "a=1\r\n" at the start of the text: begin 0, end 3, next 5. In a last line without a line
// feed, next is the size of the text.
struct Line {
    std::size_t begin;  // offset of the first byte
    std::size_t end;    // offset after the text, before the line end
    std::size_t next;   // offset of the next line
};

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t newline = text.find('\n', begin);
        const std::size_t next = newline == std::string::npos ? text.size() : newline + 1;
        std::size_t end = newline == std::string::npos ? text.size() : newline;
        // Without the end > begin check, an empty line would look at the byte before its own
        // start. Only one carriage return is taken off.
        if (end > begin && text[end - 1] == '\r')
            --end;
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

// The section name of a "[name]" line, or nothing.
bool SectionName(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return false;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    // What follows the first ']' is ignored: "[ a ] x" names section "a". A line with '[' but no
    // ']' is no header and counts as an entry.
    name = Trim(line.substr(1, close - 1));
    return true;
}

// Does not tell headers from entries; callers pass only lines from a FindSection range, which
// holds no header.
bool IsEntry(std::string_view line)
{
    line = Trim(line);
    return !line.empty() && line.front() != ';' && line.front() != '#';
}

bool ReadWhole(const std::string& path, std::string& text)
{
    File file;
    if (!file.Open(path, File::Mode::Read))
        return false;
    try {
        text.resize(file.GetLength());
        // Shrinks the text to the bytes really read, should that be fewer than the length asked
        // for.
        text.resize(file.Read(text.data(), std::uint32_t(text.size())));
        file.Close();
    } catch (const FileException&) {
        return false;
    }
    return true;
}

// Index range [first, last) of the lines inside section, after its header;
// false when there is no such section.
bool FindSection(const std::string& text, const std::vector<Line>& lines, const std::string& section,
                 std::size_t& header, std::size_t& first, std::size_t& last)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (!SectionName(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin), name) ||
            !EqualsNoCase(name, section))
            continue;
        header = i;
        first = i + 1;
        // The range ends at the next header of any name or at the end of the file. Only the first
        // section of that name is found; a second one is not merged in. A section without lines
        // gives first == last.
        last = first;
        std::string_view other;
        while (last < lines.size() &&
               !SectionName(std::string_view(text).substr(lines[last].begin, lines[last].end - lines[last].begin),
                            other))
            ++last;
        return true;
    }
    return false;
}

}  // namespace

std::size_t GetPrivateProfileSection(const std::string& section, char* buffer, std::size_t size,
                                     const std::string& path)
{
    if (size < 2)
        return 0;
    buffer[0] = buffer[1] = '\0';
    std::string text;
    if (!ReadWhole(path, text))
        return 0;
    const std::vector<Line> lines = SplitLines(text);
    std::size_t header = 0, first = 0, last = 0;
    if (!FindSection(text, lines, section, header, first, last))
        return 0;

    std::size_t used = 0;
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view raw = std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin);
        if (!IsEntry(raw))
            continue;
        std::string entry;
        const std::size_t equals = raw.find('=');
        if (equals == std::string_view::npos) {
            entry = Trim(raw);
        } else {
            entry = std::string(Trim(raw.substr(0, equals))) + "=" + std::string(Trim(raw.substr(equals + 1)));
        }
        // used never passes size - 2, so the subtraction below cannot wrap and both NULs always
        // have room. With size 10, "a=1" brings used to 4; "bcd=2" would need 6 more, past 8, so
        // its first 4 bytes "bcd=" are copied, bytes 8 and 9 become NUL, and 8 is returned.
        if (used + entry.size() + 1 > size - 2) {
            // Cut: what fits, then the two NULs.
            const std::size_t room = size - 2 - used;
            std::memcpy(buffer + used, entry.data(), room);
            buffer[size - 2] = buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + used, entry.data(), entry.size());
        used += entry.size();
        buffer[used++] = '\0';
    }
    // Ends the list with its second NUL; with no entries this is byte 0.
    buffer[used] = '\0';
    return used;
}

std::vector<std::string> ProfileSectionLines(const char* buffer, std::size_t result, std::size_t size)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < result && buffer[at] != '\0') {
        const std::size_t length = strnlen(buffer + at, result - at);
        lines.emplace_back(buffer + at, length);
        at += length + 1;
    }
    // In a buffer of 10 holding "a=1" and the cut "bcd=", result is 8 and only "a=1" is kept. The
    // check on size keeps size - 2 from wrapping.
    if (size >= 2 && result == size - 2 && !lines.empty())
        lines.pop_back();
    return lines;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path)
{
    std::string text;
    const DWORD attributes = GetFileAttributes(path);
    // A file whose attributes cannot be had starts from empty text. One that is there but cannot
    // be read fails the call, because going on would replace its whole content with this one
    // entry.
    if (attributes != INVALID_FILE_ATTRIBUTES && !ReadWhole(path, text))
        return false;
    // One CRLF anywhere in the text is enough to choose CRLF; a new or empty file gets it too.
    const std::string eol = text.find("\r\n") != std::string::npos || text.empty() ? "\r\n" : "\n";
    const std::vector<Line> lines = SplitLines(text);

    std::string updated;
    std::size_t header = 0, first = 0, last = 0;
    if (!FindSection(text, lines, section, header, first, last)) {
        updated = text;
        if (!updated.empty() && updated.back() != '\n')
            updated += eol;
        updated += "[" + section + "]" + eol + key + "=" + value + eol;
    } else {
        bool replaced = false;
        // Moves on with each entry passed, so a new entry lands after the last one and before any
        // blank or comment lines that close the section. With no entries it goes right under the
        // header.
        std::size_t insertAfter = header;
        for (std::size_t i = first; i < last && !replaced; ++i) {
            const std::string_view raw = std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin);
            if (!IsEntry(raw))
                continue;
            insertAfter = i;
            const std::size_t equals = raw.find('=');
            if (equals == std::string_view::npos || !EqualsNoCase(Trim(raw.substr(0, equals)), key))
                continue;
            // equals counts from the start of the line, hence the added begin. Setting 2 in "k =
            // 1\r\n" keeps bytes 0 to 2 and everything from byte 5, giving "k =2\r\n".
            updated = text.substr(0, lines[i].begin + equals + 1) + value + text.substr(lines[i].end);
            replaced = true;
        }
        if (!replaced) {
            const Line& after = lines[insertAfter];
            std::string head = text.substr(0, after.next);
            // The last line of the file may end without a line feed, even in
            // a carriage return; the new entry begins a line of its own.
            if (text[after.next - 1] != '\n')
                head += eol;
            updated = head + key + "=" + value + eol + text.substr(after.next);
        }
    }

    // Written whole beside the file and renamed over it: a full medium
    // leaves the file as it was. A read-only file is refused.
    ReplacementFile file;
    if (!file.Open(path))
        return false;
    try {
        file.Data().Write(updated.data(), std::uint32_t(updated.size()));
    } catch (const FileException&) {
        // The destructor of file abandons the new file, and the target stays as it was.
        return false;
    }
    // A new file passes INVALID_FILE_ATTRIBUTES, which leaves its attributes as made.
    // PlacedNotFlushed also returns false, although the new text is then already at path.
    return file.Commit(nullptr, nullptr, attributes) == Placement::Placed;
}

}  // namespace platform
