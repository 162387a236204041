// The message that tells the user when the media of a drive are too small
// for a backup volume at all (the size measured by medium_room.h).
#pragma once

#include "backupset/medium_room.h"
#include "pages/message_texts.h"
#include "platform/win_types.h"

#include <cstdint>
#include <string>

// Message 240, naming the size a medium needs for them.
MessageText TooSmallMessage(DWORD freeMargin, std::uint64_t neededBytes);
