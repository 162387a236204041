/*
 * Answers registry queries from the sections of registry.ini. RegQueryString and RegKeyExists take
 * the contents from one cache shared by the process and pass them to QueryRegistryString and
 * RegistryKeyExists, which do the lookup on whatever contents they are given. Failed lookups leave
 * their reason in errno.
 */
#include "platform/registry.h"

#include "platform/ascii_case.h"
#include "platform/cached_config.h"
#include "platform/codepage.h"
#include "platform/config.h"
#include "platform/ini_file.h"

#include <cerrno>

namespace platform {

namespace {

IniFile LoadRegistry()
{
    IniFile ini;
    ReadIniFile(ConfigDir() + "/registry.ini", ini);
    return ini;
}

const IniFile& Registry()
{
    // Built at the first query; LoadRegistry asks for the configuration folder anew at each load.
    static CachedConfig<IniFile> cache(&LoadRegistry);
    return cache.Get();
}

}  // namespace

bool RegQueryString(const std::string& keyPath, const std::string& valueName, std::string& value,
                    std::size_t bufferBytes)
{
    return QueryRegistryString(Registry(), keyPath, valueName, value, bufferBytes);
}

bool RegKeyExists(const std::string& keyPath)
{
    return RegistryKeyExists(Registry(), keyPath);
}

bool QueryRegistryString(const IniFile& registry, const std::string& keyPath, const std::string& valueName,
                         std::string& value, std::size_t bufferBytes)
{
    // An empty path names no key, even where the file holds a "[]" section.
    const IniSection* key = keyPath.empty() ? nullptr : FindSection(registry, keyPath);
    const std::string* found = key ? FindValue(*key, valueName.empty() ? "@" : valueName) : nullptr;
    if (!found) {
        errno = ENOENT;
        return false;
    }
    // The conversion may leave errno changed even where the text fits.
    const int error = errno;
    // Zero is tested first because bufferBytes - 1 would wrap to the largest size and let any
    // length pass. A buffer of 260 takes at most 259 bytes of text. On failure value is left
    // untouched.
    if (bufferBytes == 0 || !FitsCp932(*found, bufferBytes - 1)) {
        errno = ERANGE;
        return false;
    }
    errno = error;
    value = *found;
    return true;
}

bool RegistryKeyExists(const IniFile& registry, const std::string& keyPath)
{
    if (keyPath.empty())
        return false;
    // A key exists as soon as a key below it does.
    for (const IniSection& section : registry) {
        // The backslash must stand right after the prefix: for key path "A\B", the section "A\B\C"
        // counts but "A\BC" does not. The size check comes first so that the index stays inside
        // the name.
        const std::string_view name = section.name;
        if (EqualsNoCase(name, keyPath) ||
            (name.size() > keyPath.size() && name[keyPath.size()] == '\\' &&
             EqualsNoCase(name.substr(0, keyPath.size()), keyPath)))
            return true;
    }
    errno = ENOENT;
    return false;
}

}  // namespace platform
