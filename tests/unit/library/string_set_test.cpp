// The inventory's seen-list set answers as a standard hash set does, across
// the growth of its table and for strings that are prefixes of each other.
#include "library/string_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>

TEST(StringSetTest, AnswersAsAStandardSetDoes)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> letter('a', 'd');
    StringSet set;
    std::unordered_set<std::string> reference;
    for (int i = 0; i < 200000; ++i) {
        std::string text(std::size_t(length(gen)), '\0');
        for (char& c : text)
            c = char(letter(gen));
        ASSERT_EQ(set.Insert(text), reference.insert(text).second) << "insert " << i << ": \"" << text << '"';
    }
    // Many growths of the table, and many strings met again.
    EXPECT_GT(reference.size(), 50000u);
    EXPECT_LT(reference.size(), 150000u);
}

TEST(StringSetTest, TellsPrefixesAndTheEmptyStringApart)
{
    StringSet set;
    for (const char* text : {"C:\\a", "C:\\ab", "C:\\a\\", "", "C:\\A"})
        EXPECT_TRUE(set.Insert(text)) << text;
    for (const char* text : {"C:\\a", "C:\\ab", "C:\\a\\", "", "C:\\A"})
        EXPECT_FALSE(set.Insert(text)) << text;
}
