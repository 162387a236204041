/*
 * Works out folders from the environment afresh at each call, so a changed variable counts at
 * once; an unset variable and an empty one are treated alike. Reloading touches no data here:
 * ReloadConfig raises a counter, and a holder of loaded configuration compares ConfigGeneration
 * with the number it saved and reads again when they differ.
 */
#include "platform/config.h"

#include "platform/cached_config.h"
#include "platform/host_path.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<unsigned> g_generation{0};

std::string NonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeDir()
{
    std::string home = NonEmptyVariable("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    // A user without an entry gives 0 with found left null, so both are tested. The strings of
    // entry lie in buffer, and the return copies the folder before buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

}  // namespace

std::string ConfigDir()
{
    std::string dir = NonEmptyVariable(kConfigDirVariable);
    if (!dir.empty())
        return dir;
    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    dir = NonEmptyVariable("XDG_CONFIG_HOME");
    if (dir.starts_with('/'))
        return dir + "/korvale";
    return HomeDir() + "/.config/korvale";
}

std::vector<std::string> MediaRoots()
{
    const std::string list = NonEmptyVariable(kMediaRootsVariable);
    if (list.empty())
        return {"/media", "/run/media"};
    std::vector<std::string> roots;
    std::size_t start = 0;
    while (start <= list.size()) {
        // Without a further ':' end is the list's size, so start passes it and the loop ends.
        // "/a::b" gives "/a", "" and "b", of which "/a" is kept.
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string_view root = std::string_view(list).substr(start, end - start);
        if (root.starts_with('/'))
            roots.push_back(NormalizeHostPath(root));
        start = end + 1;
    }
    return roots;
}

std::string StateDir()
{
    // As for the configuration, a relative XDG_STATE_HOME is ignored.
    const std::string dir = NonEmptyVariable("XDG_STATE_HOME");
    if (dir.starts_with('/'))
        return dir + "/korvale";
    return HomeDir() + "/.local/state/korvale";
}

void ReloadConfig()
{
    g_generation.fetch_add(1);
}

unsigned ConfigGeneration()
{
    return g_generation.load();
}

}  // namespace platform
