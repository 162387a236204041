#include "platform/profile.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

using testsupport::TestDir;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() { m_c = dir.AddDrive('C', {.type = "fixed"}); }

    void Write(const std::string& bytes) { TestDir::WriteFile(m_c / "disc.ini", bytes); }
    std::string Read() const { return TestDir::ReadFile(m_c / "disc.ini"); }

    std::vector<std::string> Section(const std::string& name, std::size_t size = 65536)
    {
        std::vector<char> buffer(size, 'x');
        const std::size_t result = platform::GetPrivateProfileSection(name, buffer.data(), size, kPath);
        return platform::ProfileSectionLines(buffer.data(), result, size);
    }

    static constexpr const char* kPath = "C:\\disc.ini";
    TestDir dir;
    std::filesystem::path m_c;
};

const char kDisc[] =
    "; written by the Korvale application\r\n"
    "[Other]\r\n"
    "Image1=C:\\Other\\a.jpg\r\n"
    "\r\n"
    "[disc]\r\n"
    "  Image1 =  C:\\Data\\Music\\one.jpg  \r\n"
    "; a comment inside\r\n"
    "IMAGE2=C:\\Data\\Music\\two.jpg\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Path=C:\\a=b.jpg\r\n"
    "\r\n"
    "[Tail]\r\n"
    "Key=kept\r\n";

}  // namespace

TEST_F(ProfileTest, SectionReaderTrimsAndSkipsComments)
{
    Write(kDisc);
    EXPECT_EQ(Section("DISC"), (std::vector<std::string>{"Image1=C:\\Data\\Music\\one.jpg",
                                                         "IMAGE2=C:\\Data\\Music\\two.jpg", "Empty=", "NoEquals",
                                                         "Path=C:\\a=b.jpg"}));
    EXPECT_EQ(Section("tail"), (std::vector<std::string>{"Key=kept"}));
    EXPECT_TRUE(Section("Missing").empty());
    std::vector<char> buffer(16, 'x');
    EXPECT_EQ(platform::GetPrivateProfileSection("DISC", buffer.data(), buffer.size(), "C:\\none.ini"), 0u);
    EXPECT_EQ(platform::GetPrivateProfileSection("Missing", buffer.data(), buffer.size(), kPath), 0u);
}

TEST_F(ProfileTest, SectionBufferIsCutAndTheCutLineLeftOut)
{
    Write("[DISC]\nA=C:\\x\\1.jpg\nB=C:\\x\\2.jpg\n");
    // "A=C:\x\1.jpg" is 12 bytes + NUL; 20 bytes cut into the second line.
    std::vector<char> buffer(20, 'x');
    const std::size_t result = platform::GetPrivateProfileSection("DISC", buffer.data(), buffer.size(), kPath);
    EXPECT_EQ(result, 18u);
    EXPECT_EQ(buffer[18], '\0');
    EXPECT_EQ(buffer[19], '\0');
    EXPECT_EQ(platform::ProfileSectionLines(buffer.data(), result, buffer.size()),
              (std::vector<std::string>{"A=C:\\x\\1.jpg"}));
    std::vector<char> roomy(40, 'x');
    EXPECT_EQ(platform::GetPrivateProfileSection("DISC", roomy.data(), roomy.size(), kPath), 26u);
}

TEST_F(ProfileTest, WriterChangesOnlyItsLine)
{
    Write(kDisc);
    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "image2", "D:\\New\\two.jpg", kPath));
    std::string expected = kDisc;
    expected.replace(expected.find("IMAGE2=C:\\Data\\Music\\two.jpg"), 28, "IMAGE2=D:\\New\\two.jpg");
    EXPECT_EQ(Read(), expected);

    // Blanks around the "=" of the line stay; the value is replaced whole.
    ASSERT_TRUE(platform::WritePrivateProfileString("disc", "IMAGE1", "D:\\New\\one.jpg", kPath));
    expected.replace(expected.find("  Image1 =  C:\\Data\\Music\\one.jpg  "), 35, "  Image1 =D:\\New\\one.jpg");
    EXPECT_EQ(Read(), expected);
}

TEST_F(ProfileTest, WriterAddsEntriesAndSections)
{
    Write("[DISC]\r\nA=1\r\n\r\n[Next]\r\nB=2");
    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "New", "3", kPath));
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\nNew=3\r\n\r\n[Next]\r\nB=2");
    ASSERT_TRUE(platform::WritePrivateProfileString("Next", "C", "4", kPath));
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\nNew=3\r\n\r\n[Next]\r\nB=2\r\nC=4\r\n");
    ASSERT_TRUE(platform::WritePrivateProfileString("Added", "D", "5", kPath));
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\nNew=3\r\n\r\n[Next]\r\nB=2\r\nC=4\r\n[Added]\r\nD=5\r\n");

    Write("[DISC]\nA=1\n");
    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "A", "", kPath));
    EXPECT_EQ(Read(), "[DISC]\nA=\n") << "LF files stay LF";

    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "A", "1", "C:\\fresh.ini"));
    EXPECT_EQ(TestDir::ReadFile(m_c / "fresh.ini"), "[DISC]\r\nA=1\r\n");
}

TEST_F(ProfileTest, WriterRefusesAReadOnlyFile)
{
    Write("[DISC]\r\nA=1\r\n");
    std::filesystem::permissions(m_c / "disc.ini", std::filesystem::perms::owner_read);
    EXPECT_FALSE(platform::WritePrivateProfileString("DISC", "A", "2", kPath));
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\n");
}
