// Code page 932 (Shift-JIS as Windows has it) at the volume format boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// False when the input is not valid UTF-8 or a character has no form in
// code page 932; out is then unspecified.
bool Utf8ToCp932(std::string_view utf8, std::string& out);

// Whether the text takes at most maxBytes bytes in code page 932; text that
// code page 932 cannot hold does not fit. Limits the system counts in its
// code page's bytes (registry buffers, profile values) are checked with it.
bool FitsCp932(std::string_view utf8, std::size_t maxBytes);

// False when the input is not valid code page 932.
bool Cp932ToUtf8(std::string_view cp932, std::string& out);

// Whether c starts a double-byte character in code page 932.
constexpr bool IsCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace platform
