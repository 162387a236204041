/*
 * Checks the UTF-8 and UTF-16 conversions against fixed tables. Well-formed pairs run in both
 * directions; malformed input runs one way, with U+FFFD expected in place of what cannot be
 * decoded.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16Test, ConvertsEveryPlaneBothWays)
{
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"C:\\Korvale\\Backup\\dexright.dbk", u"C:\\Korvale\\Backup\\dexright.dbk"},
        {"\x7F\xC2\x80\xDF\xBF", u"\u007F\u0080\u07FF"},
        {"権利情報 ソ 表", u"権利情報 ソ 表"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBF", u"\U0001F3B5 \U0010FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(platform::Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(Utf16Test, ReplacesWhatCannotBeConverted)
{
    // Each undecodable byte gets its own U+FFFD, so the cut-off pair E6 A8 yields two, not one.
    // Valid bytes after a bad one survive: in 83 5C only 83 is replaced and 5C stays a backslash.
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } fromUtf8[] = {
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence at the end", "a\xE6\xA8", u"a\uFFFD\uFFFD"},
        {"overlong form of '/'", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"Shift-JIS bytes", "\x83\x5C", u"\uFFFD\\"},
    };
    for (const auto& c : fromUtf8) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16);
    }

    const std::u16string lone[] = {
        {u'a', char16_t(0xD800)},
        {char16_t(0xDC00), u'b'},
        {char16_t(0xD83C), char16_t(0xD83C), char16_t(0xDFB5)},
    };
    EXPECT_EQ(platform::Utf16ToUtf8(lone[0]), "a\xEF\xBF\xBD");
    // The literal is split because "\xBDb" would read b as another hex digit.
    EXPECT_EQ(platform::Utf16ToUtf8(lone[1]), "\xEF\xBF\xBD" "b");
    // The first D83C has no low half after it and is replaced alone; the second still pairs with
    // DFB5 to give U+1F3B5.
    EXPECT_EQ(platform::Utf16ToUtf8(lone[2]), "\xEF\xBF\xBD\xF0\x9F\x8E\xB5");
}

}  // namespace
