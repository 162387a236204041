/*
 * Merges two sources of attributes: the file's mode, which alone decides read-only and directory,
 * and a decimal number in an extended attribute for the rest. Combine does the merging for every
 * query, by path, by descriptor or by mode alone. Storing and copying count a file system without
 * extended attributes as success.
 */
#include "platform/dos_attributes.h"

#include <cerrno>
#include <charconv>
#include <string_view>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace platform {

namespace {

// Masked out both when storing and when reading, so stored text can't contradict the mode.
constexpr DWORD kModeAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL;

bool Unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

bool ParseStored(std::string_view text, DWORD& attributes)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), attributes);
    // The whole text must be a number: "34" passes, "34x" counts as nothing stored.
    return error == std::errc{} && end == text.data() + text.size();
}

// The attributes from the stored text (length < 0: none stored) and the mode.
DWORD Combine(const char* text, ssize_t length, mode_t mode)
{
    DWORD attributes = 0;
    if (length >= 0 && ParseStored(std::string_view(text, std::size_t(length)), attributes))
        attributes &= ~kModeAttributes;
    else
        attributes = S_ISDIR(mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE;
    if (S_ISDIR(mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsWindowsReadOnly(mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL stands only alone. A writable file with "0" stored yields NORMAL, while one with
    // nothing stored yields ARCHIVE.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

DWORD DosAttributes(const std::string& hostPath, mode_t mode)
{
    // Ten digits hold any DWORD. Longer text makes the call return -1, which Combine takes as
    // nothing stored.
    char text[16];
    return Combine(text, ::getxattr(hostPath.c_str(), kDosAttributeName, text, sizeof text), mode);
}

DWORD DosAttributesOf(int fd, mode_t mode)
{
    char text[16];
    return Combine(text, ::fgetxattr(fd, kDosAttributeName, text, sizeof text), mode);
}

DWORD ModeAttributes(mode_t mode)
{
    return Combine(nullptr, -1, mode);
}

bool StoreDosAttributes(const std::string& hostPath, DWORD attributes)
{
    const std::string text = std::to_string(attributes & ~kModeAttributes);
    if (::setxattr(hostPath.c_str(), kDosAttributeName, text.data(), text.size(), 0) == 0)
        return true;
    return Unsupported(errno);
}

bool CopyDosAttributes(int fromFd, int toFd)
{
    char text[16];
    const ssize_t length = ::fgetxattr(fromFd, kDosAttributeName, text, sizeof text);
    if (length < 0) {
        if (Unsupported(errno))
            return true;
        // ERANGE means text too long for the buffer, which is handled like a source without
        // attributes.
        if (errno != ENODATA && errno != ERANGE)
            return false;
        // An overwritten target must not keep attributes of its own.
        return ::fremovexattr(toFd, kDosAttributeName) == 0 || errno == ENODATA || Unsupported(errno);
    }
    return ::fsetxattr(toFd, kDosAttributeName, text, std::size_t(length), 0) == 0 || Unsupported(errno);
}

}  // namespace platform
