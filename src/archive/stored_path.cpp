/*
 * Turns full paths into the code page 932 text of records, and such text back into UTF-8 output
 * paths or message text. OutputPath converts first, then rewrites a drive prefix, and tests last
 * for climbing out, since each step works on the result of the one before. No function keeps state
 * between calls.
 */
#include "archive/stored_path.h"

#include "platform/ascii_case.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace stored_path {

std::string FieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

void SetField(char (&field)[260], std::string_view text)
{
    std::memset(field, 0, sizeof field);
    // Longer text is cut at 259 bytes, so the last byte stays zero and ends the string.
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

std::string MakeStored(std::string_view fullPath, std::string_view baseDir)
{
    if (baseDir.empty() || fullPath.size() < baseDir.size())
        return std::string(fullPath);
    for (std::size_t i = 0; i < baseDir.size(); ++i) {
        const auto a = static_cast<unsigned char>(fullPath[i]);
        const auto b = static_cast<unsigned char>(baseDir[i]);
        if (platform::IsCp932LeadByte(a) || platform::IsCp932LeadByte(b)) {
            // A double-byte character compares as two exact bytes.
            if (a != b || i + 1 >= baseDir.size() || fullPath[i + 1] != baseDir[i + 1])
                return std::string(fullPath);
            // Steps over the trail byte, whose value may be that of an ASCII letter and must not
            // be folded.
            ++i;
            continue;
        }
        if (platform::AsciiUpper(char(a)) != platform::AsciiUpper(char(b)))
            return std::string(fullPath);
    }
    return std::string(fullPath.substr(baseDir.size()));
}

bool IsAbsolute(std::string_view storedPath)
{
    return storedPath.size() >= 2 && storedPath[1] == ':';
}

bool StaysUnder(std::string_view relativePath)
{
    int depth = 0;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = relativePath.size();
        const std::string_view segment = relativePath.substr(start, end - start);
        if (segment == "..") {
            // Fails at the first step below zero: "a\..\..\b" counts 1, 0, -1 and is refused,
            // although a name follows.
            if (--depth < 0)
                return false;
        } else if (!segment.empty() && segment != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

std::vector<std::string_view> Segments(std::string_view path)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        // npos is the largest size_t, so the minimum turns "no separator" into the end of the
        // path.
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            // With nothing left to remove, ".." is dropped: "..\a" gives just "a", where
            // StaysUnder would refuse it.
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    return segments;
}

std::string OutputPath(std::string_view stored, const std::string& baseDir, bool absoluteUnderBase, bool& usable)
{
    std::string utf8;
    usable = platform::Cp932ToUtf8(stored, utf8) && !utf8.empty();
    // A path is still returned, with escapes for the bad bytes, but usable stays false through the
    // steps below.
    if (!usable)
        utf8 = ToDisplay(stored);
    if (IsAbsolute(utf8)) {
        if (!absoluteUnderBase)
            return utf8;
        // Skips the separators after the colon: for "C:\Data\x" rest is 3, while a bare "C:" finds
        // nothing and is unusable.
        const std::size_t rest = utf8.find_first_not_of("\\/", 2);
        usable = usable && platform::IsAsciiLetter(utf8[0]) && rest != std::string::npos;
        utf8 = utf8.substr(0, 1) + "\\" + (rest == std::string::npos ? std::string() : utf8.substr(rest));
    }
    // The drive folder counts as a level here: "C\..\x" passes, "C\..\..\x" does not.
    if (!StaysUnder(utf8))
        usable = false;
    return baseDir + utf8;
}

std::string ToDisplay(std::string_view cp932)
{
    std::string utf8;
    if (platform::Cp932ToUtf8(cp932, utf8))
        return utf8;
    std::string shown;
    static const char kHex[] = "0123456789ABCDEF";
    for (const char byte : cp932) {
        const auto c = static_cast<unsigned char>(byte);
        // Control bytes and 0x7F are escaped too, so the result is printable ASCII.
        if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        }
    }
    return shown;
}

std::uint32_t DrawSetId()
{
    std::uint16_t drawn = 0;
    if (::getrandom(&drawn, sizeof drawn, 0) != sizeof drawn) {
        // Without the kernel's generator: the clock to the nanosecond and the process.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        drawn = std::uint16_t(std::uint64_t(now.tv_nsec) ^ std::uint64_t(now.tv_sec) ^ std::uint64_t(::getpid()));
    }
    // Clearing the top bit keeps 15 random bits, so 0xFFFF becomes 32767.
    return drawn & 0x7FFF;
}

}  // namespace stored_path
