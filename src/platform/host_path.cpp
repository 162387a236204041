/*
 * Builds and compares host paths purely as text. NormalizeHostPath is AppendNormalized started
 * from the root, while joining and the containment test rely on their input being normalised
 * already.
 */
#include "platform/host_path.h"

#include <algorithm>

namespace platform {

void AppendNormalized(std::string& host, std::string_view path, std::string_view separators)
{
    const bool backslash = separators.find('\\') != std::string_view::npos;
    auto isSeparator = [&](char c) { return c == '/' || (backslash && c == '\\'); };
    host.reserve(host.size() + path.size() + 1);
    // The length at the call is the limit for "..": with host "/m" and path "a/../../b", the first
    // ".." cuts "/m/a" back to "/m", the second changes nothing, and the result is "/m/b".
    const std::size_t floor = host.size();
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (host.size() > floor)
                host.resize(std::max(floor, std::max<std::size_t>(host.rfind('/'), 1)));
            continue;
        }
        if (host.back() != '/')
            host += '/';
        host += component;
    }
}

bool IsPlainWindowsPath(std::string_view belowDrive)
{
    if (belowDrive.empty())
        return true;
    if (belowDrive.front() != '\\' || belowDrive.back() == '\\')
        return false;
    for (std::size_t i = 0; i < belowDrive.size(); ++i) {
        const char c = belowDrive[i];
        if (c == '/')
            return false;
        // Looking one character ahead stays in range because the last one is known not to be a
        // backslash. Only the first character of a component is tested, so "\.git" is refused
        // along with "\." and "\..".
        if (c == '\\' && (belowDrive[i + 1] == '\\' || belowDrive[i + 1] == '.'))
            return false;
    }
    return true;
}

std::string JoinHostPath(const std::string& base, std::string_view name)
{
    std::string path = base;
    if (!path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

std::string NormalizeHostPath(std::string_view absolutePath)
{
    std::string path = "/";
    AppendNormalized(path, absolutePath, "/");
    return path;
}

bool HostPathHolds(std::string_view dir, std::string_view path)
{
    if (dir == "/")
        return path.starts_with('/');
    // The slash test keeps "/media/a" from holding "/media/ab".
    return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace platform
