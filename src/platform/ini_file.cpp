/*
 * Turns INI text into sections and entries in file order and looks names up in them. ReadIniFile
 * collects the whole file before parsing, so a read error cannot leave a half-filled result. The
 * parser reports no errors and skips lines it cannot place. The lookups return pointers into the
 * caller's data, which last only while that data is unchanged.
 */
#include "platform/ini_file.h"

#include "platform/ascii_case.h"
#include "platform/eintr.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::string_view Trim(std::string_view s)
{
    constexpr std::string_view kBlanks = " \t";
    const auto first = s.find_first_not_of(kBlanks);
    // For blanks alone first is npos, and substr would throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

}  // namespace

IniFile ParseIni(std::string_view text)
{
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());

    IniFile ini;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may have no newline: npos + 1 wraps to 0, which would take the same text
        // again and never end the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // This goes before the trim, since Trim does not count a carriage return as a blank and
        // would stop at it.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            if (close != std::string_view::npos)
                ini.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
            continue;
        }
        const auto equals = line.find('=');
        // Entries above the first heading have no section to go to, and back() needs a section to
        // exist.
        if (equals == std::string_view::npos || ini.empty())
            continue;
        // Only the first '=' splits, so "Name = a=b" gives the name "Name" and the value "a=b".
        ini.back().entries.push_back(
            {std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1)))});
    }
    return ini;
}

bool ReadIniFile(const std::string& path, IniFile& ini)
{
    ini.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n > 0) {
            text.append(buffer, std::size_t(n));
        } else if (n == 0) {
            break;
        } else {
            // close may change errno, and the caller is promised the error of the read.
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
    }
    ::close(fd);
    ini = ParseIni(text);
    return true;
}

const IniSection* FindSection(const IniFile& ini, std::string_view name)
{
    for (const IniSection& section : ini) {
        if (EqualsNoCase(section.name, name))
            return &section;
    }
    return nullptr;
}

const std::string* FindValue(const IniSection& section, std::string_view name)
{
    for (const IniEntry& entry : section.entries) {
        if (EqualsNoCase(entry.name, name))
            return &entry.value;
    }
    return nullptr;
}

}  // namespace platform
