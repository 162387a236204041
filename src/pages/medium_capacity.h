// The size of the medium in a drive, by which the volume rules judge whether
// its media are large enough for a backup volume at all, and the message
// that tells the user when they are not.
#pragma once

#include "backupset/volume_rules.h"
#include "pages/message_texts.h"
#include "platform/win_types.h"

#include <cstdint>
#include <string>

// The size of the medium in the drive of root: its declared capacity, else
// the file system's total size; none when it cannot be measured.
MediumSize MeasureMediumSize(const std::string& root);

// Message 240, naming the size a medium needs for them.
MessageText TooSmallMessage(DWORD freeMargin, std::uint64_t neededBytes);
