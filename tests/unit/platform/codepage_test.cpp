/*
 * Checks the conversion between UTF-8 and code page 932 in both directions, and the test for lead
 * bytes that code walking such text relies on. One table of matching pairs serves the conversion
 * test and the lead byte test; text that has no exact counterpart must be refused. The last test
 * repeats a long round trip on several threads at once.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Cp932Case {
    const char* what;
    std::string utf8;
    std::string cp932;
};

// Each pair must convert exactly in both directions, so a character that would come back as
// another one does not belong here. The lead byte test also needs each character to be a single
// code point.
const std::vector<Cp932Case>& Cp932Cases()
{
    static const std::vector<Cp932Case> cases = {
        {"empty", "", ""},
        {"ASCII", "BKUP_001.KVA", "BKUP_001.KVA"},
        {"backslash stays 0x5C", "Music\\a~b", "Music\\a~b"},
        {"SO, whose trail byte is 0x5C", "\xE3\x82\xBD", "\x83\x5C"},
        {"HYO, whose trail byte is 0x5C", "\xE8\xA1\xA8", "\x95\x5C"},
        {"half-width katakana A", "\xEF\xBD\xB1", "\xB1"},
        {"full-width tilde is 0x8160", "\xEF\xBD\x9E", "\x81\x60"},
        {"parallel to is 0x8161", "\xE2\x88\xA5", "\x81\x61"},
        {"full-width minus is 0x817C", "\xEF\xBC\x8D", "\x81\x7C"},
        {"NEC circled digit one", "\xE2\x91\xA0", "\x87\x40"},
        {"path with SO and HYO", "\xE9\x9F\xB3\xE6\xA5\xBD\\\xE3\x82\xBD\xE8\xA1\xA8.kva",
         "\x89\xB9\x8A\x79\\\x83\x5C\x95\x5C.kva"},
    };
    return cases;
}

TEST(Cp932Test, ConvertsBothWays)
{
    for (const Cp932Case& c : Cp932Cases()) {
        SCOPED_TRACE(c.what);
        std::string cp932;
        ASSERT_TRUE(platform::Utf8ToCp932(c.utf8, cp932));
        EXPECT_EQ(cp932, c.cp932);
        std::string utf8;
        ASSERT_TRUE(platform::Cp932ToUtf8(c.cp932, utf8));
        EXPECT_EQ(utf8, c.utf8);
    }
}

// Walking by lead bytes must find the characters iconv finds, or a 0x5C trail
// byte would be taken for a path separator.
TEST(Cp932Test, LeadBytesMarkEveryDoubleByteCharacter)
{
    for (const Cp932Case& c : Cp932Cases()) {
        SCOPED_TRACE(c.what);
        std::size_t characters = 0;
        // A lead byte moves the index past its trail byte as well, so 0x83 0x5C counts as one
        // character and its 0x5C is never looked at alone.
        for (std::size_t i = 0; i < c.cp932.size(); ++i, ++characters) {
            if (platform::IsCp932LeadByte(static_cast<unsigned char>(c.cp932[i])))
                ++i;
        }
        // Counts the bytes that do not have the form 10xxxxxx, which is one for each code point:
        // E3 82 BD gives one.
        std::size_t codePoints = 0;
        for (char byte : c.utf8)
            codePoints += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        EXPECT_EQ(characters, codePoints);
    }
}

TEST(Cp932Test, RefusesTextItCannotHold)
{
    const struct {
        const char* what;
        std::string utf8;
    } cases[] = {
        {"emoji", "song\xF0\x9F\x98\x80.mp3"},
        {"euro sign", "\xE2\x82\xAC"},
        {"wave dash, which iconv would turn into the full-width tilde", "\xE3\x80\x9C"},
        {"yen sign, which iconv would turn into a backslash", "\xC2\xA5"},
        {"double vertical line, which iconv would turn into 0x8161", "\xE2\x80\x96"},
        {"invalid UTF-8", "a\xC3\x28"},
        {"cut-off sequence", "\xE3\x82"},
        {"overlong slash", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cp932;
        EXPECT_FALSE(platform::Utf8ToCp932(c.utf8, cp932));
    }
}

TEST(Cp932Test, RefusesInvalidCodePage932)
{
    const struct {
        const char* what;
        std::string cp932;
    } cases[] = {
        {"lone lead byte", "\x83"},
        {"lead byte at the end", "abc\x95"},
        {"invalid trail byte", "\x81\x20"},
        {"undefined byte 0x80", "\x80"},
        {"undefined byte 0xA0", "\xA0"},
        {"undefined byte 0xFD", "\xFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string utf8;
        EXPECT_FALSE(platform::Cp932ToUtf8(c.cp932, utf8));
    }
}

// One repetition is 7 bytes of UTF-8 and 4 of code page 932, so the texts are 7000 and 4000 bytes
// long and mix double-byte, half-width and ASCII characters.
TEST(Cp932Test, ConvertsLongTextAndOnManyThreads)
{
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 1000; ++i) {
        utf8 += "\xE3\x82\xBD\xEF\xBD\xB1x";
        cp932 += "\x83\x5C\xB1x";
    }
    std::vector<std::thread> threads;
    // Each thread adds to its own element, so no lock is needed; the elements are read after the
    // joins. A round adds 1 only if both conversions succeed and match.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                std::string out;
                std::string back;
                good[t] += platform::Utf8ToCp932(utf8, out) && out == cp932 && platform::Cp932ToUtf8(out, back) &&
                           back == utf8;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good, std::vector<int>(4, 50));
}

}  // namespace
