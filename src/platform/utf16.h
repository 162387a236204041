// Zero-terminated UTF-16 strings, as the component interfaces take and hand
// back text, converted from and to the UTF-8 that the program keeps.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// What cannot be converted (invalid UTF-8, an unpaired surrogate) becomes
// U+FFFD, as the system's conversions put a replacement character.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace platform
