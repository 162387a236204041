/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Utf8ToUtf16 draws code points
 * from NextCodePoint and splits those above 0xFFFF into a surrogate pair; Utf16ToUtf8 joins pairs
 * and hands the result to AppendUtf8. Malformed input stops neither direction: it becomes U+FFFD
 * and the conversion goes on behind it.
 */
#include "platform/utf16.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Lead bytes of the multi-byte forms: the bits that mark the form, how many
// continuation bytes follow, and the smallest code point it may carry.
struct MultiByteForm {
    unsigned char mask;
    unsigned char marker;
    std::size_t continuations;
    char32_t minimum;
};
// The markers exclude each other, so at most one row fits a lead byte; 0x80 to 0xBF and 0xF8
// upwards fit none and are replaced.
constexpr MultiByteForm kForms[] = {
    {0xE0, 0xC0, 1, 0x80},
    {0xF0, 0xE0, 2, 0x800},
    {0xF8, 0xF0, 3, 0x10000},
};

// The code point at utf8[i], moving i past it; one replacement character
// for a byte that does not start a valid, shortest-form sequence.
char32_t NextCodePoint(std::string_view utf8, std::size_t& i)
{
    const unsigned char lead = static_cast<unsigned char>(utf8[i++]);
    if (lead < 0x80)
        return lead;
    for (const MultiByteForm& form : kForms) {
        if ((lead & form.mask) != form.marker)
            continue;
        // i is already past the lead byte, so a sequence cut short gives up only its lead; the
        // bytes left are then read on their own.
        if (utf8.size() - i < form.continuations)
            return kReplacement;
        char32_t code = lead & ~form.mask & 0xFF;
        for (std::size_t k = 0; k < form.continuations; ++k) {
            const unsigned char c = static_cast<unsigned char>(utf8[i + k]);
            if (!IsContinuation(c))
                return kReplacement;
            code = (code << 6) | (c & 0x3F);
        }
        // C0 80 decodes to 0, below the minimum 0x80 of its form, and is refused. ED A0 80 gives
        // the surrogate 0xD800; as i moved by one byte only, it ends as three replacement
        // characters.
        if (code < form.minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return kReplacement;
        i += form.continuations;
        return code;
    }
    return kReplacement;
}

// Picks the shortest form but checks nothing: surrogates must be replaced before the call, as
// Utf16ToUtf8 does.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, one of four bytes
    // gives two.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t code = NextCodePoint(utf8, i);
        if (code < 0x10000) {
            out += char16_t(code);
        } else {
            // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits, 0x3D, give D83D and
            // the lower ten, 0x200, give DE00.
            out += char16_t(0xD800 + ((code - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        // The bound is tested before the next unit is read; a high surrogate at the very end falls
        // through to the replacement below.
        if (IsHighSurrogate(c) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace platform
