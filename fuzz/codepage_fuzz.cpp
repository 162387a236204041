// Code page 932 conversions: text converted one way converts back to itself
// wherever code page 932 can hold it, and nothing invalid gets through.
//
// Input: any bytes, taken both as UTF-8 and as code page 932.
#include "work_folder.h"

#include "archive/stored_path.h"
#include "platform/codepage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view text)
{
    // Each pass decodes one sequence whole, so at rests on a lead byte whenever the loop starts
    // again.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t c = 0, smallest = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // C0 and C1 are left out because they could only begin overlong forms of ASCII; a stray
        // continuation byte (80 to BF) falls through to the refusal as well.
        if (lead >= 0xC2 && lead <= 0xDF) {
            // The mask keeps the lead byte's payload bits, and smallest is the first code point
            // that needs this length.
            length = 2, c = lead & 0x1Fu, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0Fu, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07u, smallest = 0x10000;
        } else {
            return false;
        }
        // Must come before the loop below, which reads up to text[at + length - 1].
        if (at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Six bits are added per byte: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
            c = (c << 6) | (next & 0x3Fu);
        }
        // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below 0x800, ED A0 80
        // to the surrogate D800, and F4 90 80 80 to 0x110000.
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string cp932;
    const bool encoded = platform::Utf8ToCp932(input, cp932);
    // Only this direction is checked: valid UTF-8 may be refused, since code page 932 lacks many
    // characters.
    if (encoded && !IsUtf8(input))
        fuzzing::Violated("text that is not UTF-8 was converted");
    if (encoded) {
        std::string back;
        if (!platform::Cp932ToUtf8(cp932, back))
            fuzzing::Violated("the code page 932 form does not convert back");
        if (back != input)
            fuzzing::Violated("text converts back as \"" + back + "\"");
    }
    // Taken from the size so that an input always gets the same limit, from 0 to 299; 305 bytes
    // give 5.
    const std::size_t limit = size % 300;
    // Text that can't be converted must not fit at any limit, hence the test of encoded before the
    // size.
    if (platform::FitsCp932(input, limit) != (encoded && cp932.size() <= limit))
        fuzzing::Violated("FitsCp932 disagrees with the conversion at " + std::to_string(limit) + " bytes");

    std::string utf8;
    if (platform::Cp932ToUtf8(input, utf8)) {
        if (!IsUtf8(utf8))
            fuzzing::Violated("code page 932 converted into ill-formed UTF-8");
        // The texts are compared, not again with input, because code page 932 has several codes
        // for some characters and the bytes may differ.
        std::string again, utf8Again;
        if (!platform::Utf8ToCp932(utf8, again) || !platform::Cp932ToUtf8(again, utf8Again) || utf8Again != utf8)
            fuzzing::Violated("the text of code page 932 bytes does not survive a second conversion");
        if (stored_path::ToDisplay(input) != utf8)
            fuzzing::Violated("a valid name is shown otherwise than it converts");
    }
    // Outside the branch above, so it also covers names whose bytes do not convert.
    if (!IsUtf8(stored_path::ToDisplay(input)))
        fuzzing::Violated("a name is shown as ill-formed UTF-8");
    return 0;
}
