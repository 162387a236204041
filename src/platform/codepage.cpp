/*
 * Converts between UTF-8 and code page 932 through two lookup tables, which are filled from iconv
 * the first time text with non-ASCII bytes arrives. Pure ASCII is copied without them. Both
 * directions read from left to right, one character at a time, and stop with false and errno
 * EILSEQ at the first one that is malformed or has no counterpart, leaving a partial result in
 * out. FitsCp932 measures by doing the conversion.
 */
#include "platform/codepage.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include <iconv.h>

namespace platform {

namespace {

// Both markers lie outside the real values: no Unicode character is that large, and no code starts
// with the byte 0xFF, which is not a lead byte.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
constexpr std::uint16_t kNoCode = 0xFFFF;

// Code page 932 as the C library's converter has it, in two tables made once
// by asking that converter about every code: code -> character and
// character -> code. A character is in the second table only when its code
// reads back as the same character: the converter maps some characters onto
// the code of a look-alike (U+301C WAVE DASH onto 0x8160, which is U+FF5E;
// YEN SIGN onto 0x5C, the backslash), and such a name would read back as
// another name, or as a path.
class Cp932Tables {
public:
    Cp932Tables()
    {
        m_toCharacter.fill(kNoCharacter);
        m_toCode.fill(kNoCode);
        const iconv_t decode = iconv_open("UTF-8", "CP932");
        const iconv_t encode = iconv_open("CP932", "UTF-8");
        // Without a converter every entry keeps its marker, so only ASCII text can be converted.
        if (decode == iconv_t(-1) || encode == iconv_t(-1))
            return;
        for (unsigned code = 0; code < 0x100; ++code) {
            if (IsCp932LeadByte(static_cast<unsigned char>(code))) {
                // Trail bytes lie within 0x40 to 0xFC; pairs in that range that mean nothing are
                // refused by the converter and stay unset.
                for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
                    Learn(decode, (code << 8) | trail);
            } else {
                Learn(decode, code);
            }
        }
        // Several codes can stand for one character. The first of them to come up asks the
        // converter which it prefers, and once that is stored the others are skipped. The index is
        // in range because Learn stores no character above 0xFFFF.
        for (unsigned code = 0; code < m_toCharacter.size(); ++code) {
            const char32_t character = m_toCharacter[code];
            if (character == kNoCharacter || m_toCode[character] != kNoCode)
                continue;
            const unsigned chosen = Ask(encode, character);
            if (chosen != kNoCode && m_toCharacter[chosen] == character)
                m_toCode[character] = std::uint16_t(chosen);
        }
        iconv_close(decode);
        iconv_close(encode);
    }

    char32_t Character(unsigned code) const { return m_toCharacter[code]; }
    unsigned Code(char32_t character) const { return character < m_toCode.size() ? m_toCode[character] : kNoCode; }

private:
    // Records what one code decodes to, if it is exactly one character below 0x10000. Code 0x8160
    // goes in as the bytes 81 60, high byte first; a code up to 0xFF goes in as one byte.
    void Learn(iconv_t decode, unsigned code)
    {
        char in[2];
        std::size_t inLength = 0;
        if (code > 0xFF)
            in[inLength++] = char(code >> 8);
        in[inLength++] = char(code & 0xFF);
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        // Puts the converter back in its initial state, so that a code refused earlier cannot
        // affect this one.
        iconv(decode, nullptr, nullptr, nullptr, nullptr);
        if (iconv(decode, &inPtr, &inLength, &outPtr, &outLeft) == std::size_t(-1) || inLength != 0)
            return;
        char32_t character = 0;
        const std::string_view utf8(out, sizeof out - outLeft);
        std::size_t at = 0;
        if (DecodeUtf8(utf8, at, character) && at == utf8.size() && character < m_toCode.size())
            m_toCharacter[code] = character;
    }

    // The converter's code for a character, or kNoCode. A look-alike may come back here; the
    // caller's check against m_toCharacter drops it.
    static unsigned Ask(iconv_t encode, char32_t character)
    {
        std::string utf8;
        AppendUtf8(utf8, character);
        char out[4];
        char* inPtr = utf8.data();
        std::size_t inLeft = utf8.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        iconv(encode, nullptr, nullptr, nullptr, nullptr);
        if (iconv(encode, &inPtr, &inLeft, &outPtr, &outLeft) == std::size_t(-1) || inLeft != 0)
            return kNoCode;
        const std::size_t length = sizeof out - outLeft;
        const auto* bytes = reinterpret_cast<const unsigned char*>(out);
        return length == 1 ? bytes[0] : length == 2 ? (unsigned(bytes[0]) << 8) | bytes[1] : kNoCode;
    }

public:
    // One character of well-formed UTF-8 at utf8[at]; at moves past it.
    static bool DecodeUtf8(std::string_view utf8, std::size_t& at, char32_t& character)
    {
        // at must be inside the text. The lead byte's high bits give the length; a stray
        // continuation byte matches no pattern and gets 0. On failure at stays where it was.
        const auto lead = static_cast<unsigned char>(utf8[at]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || at + length > utf8.size())
            return false;
        // The mask keeps the lead byte's payload bits, and each further byte adds six. E3 81 82
        // gives 3, then 0xC1, then 0x3042.
        character = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            character = (character << 6) | (next & 0x3F);
        }
        // The smallest value each length may carry. C0 AF would decode to 0x2F, a slash, but two
        // bytes must reach at least 0x80, so this longer spelling is refused, as are surrogates.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (character < kSmallest[length] || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
            return false;
        at += length;
        return true;
    }

    static void AppendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

private:
    std::array<char32_t, 0x10000> m_toCharacter;
    std::array<std::uint16_t, 0x10000> m_toCode;
};

const Cp932Tables& Tables()
{
    // Built once, even when several threads arrive together, as the language guarantees for a
    // local static. The tables take 384 KiB and so go on the heap.
    static const auto tables = std::make_unique<Cp932Tables>();
    return *tables;
}

// Length of the run of ASCII bytes at the start of text, eight at a time.
std::size_t AsciiRun(std::string_view text)
{
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        // A set high bit in any of the eight bytes ends the fast loop; the byte loop below then
        // finds the exact end, and also handles a tail shorter than eight.
        if (word & 0x8080808080808080u)
            break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
    return at;
}

bool IsAscii(std::string_view text)
{
    return AsciiRun(text) == text.size();
}

}  // namespace

bool Utf8ToCp932(std::string_view utf8, std::string& out)
{
    // ASCII is the same in both: most paths never need the tables.
    if (IsAscii(utf8)) {
        out.assign(utf8);
        return true;
    }
    const Cp932Tables& tables = Tables();
    // From here on utf8 must not point into out, which is emptied before the text is read.
    out.clear();
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        // Runs of ASCII go across as they are.
        const std::size_t ascii = at + AsciiRun(utf8.substr(at));
        out.append(utf8.substr(at, ascii - at));
        // Text that ends in ASCII stops here, since DecodeUtf8 needs a byte to look at.
        if ((at = ascii) == utf8.size())
            break;
        char32_t character = 0;
        if (!Cp932Tables::DecodeUtf8(utf8, at, character)) {
            errno = EILSEQ;
            return false;
        }
        const unsigned code = tables.Code(character);
        if (code == kNoCode) {
            errno = EILSEQ;
            return false;
        }
        // Code 0x82A0 is written as 82 A0, a half-width katakana such as 0xB1 as a single byte.
        if (code > 0xFF)
            out += char(code >> 8);
        out += char(code & 0xFF);
    }
    return true;
}

bool FitsCp932(std::string_view utf8, std::size_t maxBytes)
{
    std::string cp932;
    return Utf8ToCp932(utf8, cp932) && cp932.size() <= maxBytes;
}

bool Cp932ToUtf8(std::string_view cp932, std::string& out)
{
    if (IsAscii(cp932)) {
        out.assign(cp932);
        return true;
    }
    const Cp932Tables& tables = Tables();
    out.clear();
    // A double-byte character usually becomes three bytes of UTF-8, hence the factor. Half-width
    // katakana grow from one byte to three, and the string then enlarges itself.
    out.reserve(cp932.size() * 3 / 2);
    for (std::size_t at = 0; at < cp932.size();) {
        unsigned code = static_cast<unsigned char>(cp932[at++]);
        if (IsCp932LeadByte(static_cast<unsigned char>(code))) {
            if (at == cp932.size()) {
                errno = EILSEQ;
                return false;
            }
            // The second byte may look like ASCII: 83 5C is one katakana, not a character and a
            // backslash. Taking the pair together is what keeps them apart. A bad second byte
            // forms a code the table does not have.
            code = (code << 8) | static_cast<unsigned char>(cp932[at++]);
        }
        const char32_t character = tables.Character(code);
        if (character == kNoCharacter) {
            errno = EILSEQ;
            return false;
        }
        Cp932Tables::AppendUtf8(out, character);
    }
    return true;
}

}  // namespace platform
