// The registry of the Korvale installation: registry.ini in the configuration
// folder, read only. Sections are key paths, entries are value names; "@" is
// the default (unnamed) value. Key paths and value names compare without case.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quor Corporation\Korvale]
//   UserDataDir=C:\Users\me\Korvale\      (the final backslash belongs to the value)
#pragma once

#include "platform/ini_file.h"

#include <cstddef>
#include <string>

namespace platform {

inline constexpr const char* kKorvaleKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor Corporation\\Korvale";

// Reads a string value into value. Fails when the key or value does not exist
// or when the text with its terminating NUL needs more than bufferBytes in
// code page 932, the code page the buffer is counted in (ERANGE; also for
// text code page 932 cannot hold).
// valueName "" reads the default value.
bool RegQueryString(const std::string& keyPath, const std::string& valueName,
                    std::string& value, std::size_t bufferBytes = 260);

// Whether the key exists (RegOpenKeyEx for reading succeeds).
bool RegKeyExists(const std::string& keyPath);

// The two above on the given contents of a registry file.
bool QueryRegistryString(const IniFile& registry, const std::string& keyPath, const std::string& valueName,
                         std::string& value, std::size_t bufferBytes);
bool RegistryKeyExists(const IniFile& registry, const std::string& keyPath);

}  // namespace platform
