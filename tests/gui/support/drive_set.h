// Drives for a test, declared from one line that a table row can hold:
// "A:removable C:fixed D:cdrom E:removable:nomedium G::nomedium F:fixed:4096"
// - letter, type (empty: from the file system) and, optionally, "nomedium"
// for a drive whose folder does not exist, "readonly" for a write-protected
// one or a number for a declared capacity in bytes.
#pragma once

#include "support/test_dir.h"

#include <QString>

#include <filesystem>

namespace guitest {

void DeclareDrives(testsupport::TestDir& dir, const QString& drives);

// The host folder of a declared drive's root.
std::filesystem::path DriveFolder(const testsupport::TestDir& dir, char letter);

}  // namespace guitest
