#include "platform/host_path.h"

namespace platform {

std::vector<std::string> NormalizedComponents(std::string_view path, std::string_view separators)
{
    std::vector<std::string> components;
    while (!path.empty()) {
        const auto end = path.find_first_of(separators);
        const std::string_view component = path.substr(0, end);
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.emplace_back(component);
    }
    return components;
}

std::string JoinHostPath(const std::string& base, const std::vector<std::string>& components)
{
    std::string path = base;
    for (const std::string& component : components) {
        if (!path.ends_with('/'))
            path += '/';
        path += component;
    }
    return path;
}

std::string NormalizeHostPath(std::string_view absolutePath)
{
    return JoinHostPath("/", NormalizedComponents(absolutePath, "/"));
}

bool HostPathHolds(std::string_view dir, std::string_view path)
{
    if (dir == "/")
        return path.starts_with('/');
    return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace platform
