// Whether a drive's media are large enough for a backup volume at all, and
// the message that tells the user when they are not.
#pragma once

#include "pages/message_texts.h"
#include "platform/win_types.h"

#include <cstdint>
#include <string>

// False when the size of the medium in the drive of root is known (its
// declared capacity, else the file system's total size) and no medium of
// that size can take the margin and a first piece of neededBytes; true when
// it can or the size cannot be measured.
bool DriveCanHoldPiece(const std::string& root, DWORD freeMargin, std::uint64_t neededBytes);

// Message 240, naming the size a medium needs for them.
MessageText TooSmallMessage(DWORD freeMargin, std::uint64_t neededBytes);
