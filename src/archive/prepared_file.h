// What the list learns of a file before it changes: the lookup and the
// file's record but for the size and piece. Independent of the list, so that
// many files can be prepared at once.
#pragma once

#include "archive/volume_format.h"

#include <cstdint>
#include <string>

struct PreparedFile {
    bool found = false;
    std::uint64_t size = 0;
    bool readable = false;
    bool storable = false;  // code page 932 holds the path
    bool fits = false;      // and in 259 bytes
    // Set when the path fits. The record is packed: its times are aligned
    // only where the record itself is.
    alignas(FILETIME) FILE_RECORD record{};
};

// Looks up the file at path (drive form, UTF-8); cp932 is room for the
// converted path, kept from call to call.
PreparedFile PrepareFile(const std::string& path, std::string& cp932);
