// What the volume rules judge a medium by, measured on the drive, and what a
// backup does with the volumes of another set on it: shared by the wizard's
// pages and kvbackup.
#pragma once

#include "backupset/volume_rules.h"

#include <string>

// The free bytes available to the user on the drive of path.
FreeSpace MeasureFreeSpace(const std::string& path);

// The size of the medium in the drive of root: its declared capacity, else
// the file system's total size; none when it cannot be measured.
MediumSize MeasureMediumSize(const std::string& root);

// Whether a volume file can be written in root: creates the probe file
// BKUP_000.KVA there and deletes it again.
bool CanWriteVolumes(const std::string& root);

// Deletes an old volume file, read-only or not.
bool DeleteVolumeFile(const std::string& path);
