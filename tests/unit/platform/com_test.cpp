/*
 * Checks how a GUID is written as text and that comparing two GUIDs looks at all their fields.
 */
#include "platform/com.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Digits are upper case and keep leading zeros, as in 0C2A. The first two bytes of Data4 form the
// fourth group and the other six the last.
TEST(GuidTest, FormatsAsTheRegistryWritesIt)
{
    const struct {
        GUID guid;
        std::string text;
    } cases[] = {
        {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
        {IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
        {{0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x01}},
         "{6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A01}"},
        {{0xFFFFFFFF, 0xABCD, 0xEF01, {0xFF, 0xFE, 0x0A, 0xB0, 0x00, 0x01, 0xC3, 0xDD}},
         "{FFFFFFFF-ABCD-EF01-FFFE-0AB00001C3DD}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuidToString(c.guid), c.text);
}

TEST(GuidTest, EqualOnlyInEveryField)
{
    const GUID base = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x01}};
    GUID same = base;
    EXPECT_TRUE(base == same);

    // One bit is flipped at a time, each time in a fresh copy of base, so an earlier difference
    // cannot hide a field that is not compared.
    GUID other = base;
    other.Data1 ^= 0x80000000u;
    EXPECT_FALSE(base == other);
    other = base;
    other.Data2 ^= 1;
    EXPECT_FALSE(base == other);
    other = base;
    other.Data3 ^= 0x8000;
    EXPECT_FALSE(base == other);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        other = base;
        other.Data4[i] ^= 0x01;
        EXPECT_FALSE(base == other);
    }
}

}  // namespace
