/*
 * Checks reading and writing of INI sections byte by byte. A test writes a file straight to the
 * host folder of a declared drive, calls the profile functions with the matching drive path, and
 * then reads the file or the section back. Reading takes two steps: the section is fetched into a
 * buffer as NUL-terminated lines, and ProfileSectionLines splits that buffer. Write tests compare
 * the entire file, because everything but the addressed entry has to stay as it was, also when the
 * write fails.
 */
#include "platform/profile.h"
#include "support/test_dir.h"
#include "support/tmpfs_mount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <iterator>

using testsupport::TestDir;
namespace fs = std::filesystem;

namespace {

// Write and Read go to the host file directly and kPath names the same file by its drive path, so
// the functions under test are not used to check themselves.
class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() { m_c = dir.AddDrive('C', {.type = "fixed"}); }

    void Write(const std::string& bytes) { TestDir::WriteFile(m_c / "disc.ini", bytes); }
    std::string Read() const { return TestDir::ReadFile(m_c / "disc.ini"); }

    std::vector<std::string> Section(const std::string& name, std::size_t size = 65536)
    {
        // Filled with a byte other than NUL, so that terminators found in it were put there by the
        // reader.
        std::vector<char> buffer(size, 'x');
        const std::size_t result = platform::GetPrivateProfileSection(name, buffer.data(), size, kPath);
        // Both the result and the buffer size are passed on, as the splitter needs the two to tell
        // a cut section from a complete one.
        return platform::ProfileSectionLines(buffer.data(), result, size);
    }

    static constexpr const char* kPath = "C:\\disc.ini";
    TestDir dir;
    std::filesystem::path m_c;
};

// Each line has a purpose: an equal key in another section, blanks around key and value, a comment
// within the section, an empty value, a line without "=", and a value that has an "=" of its own.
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
    // The file spells the section "[disc]", so it is found without regard to case. Keys keep the
    // spelling of the file.
    EXPECT_EQ(Section("DISC"), (std::vector<std::string>{"Image1=C:\\Data\\Music\\one.jpg",
                                                         "IMAGE2=C:\\Data\\Music\\two.jpg", "Empty=", "NoEquals",
                                                         "Path=C:\\a=b.jpg"}));
    EXPECT_EQ(Section("tail"), (std::vector<std::string>{"Key=kept"}));
    EXPECT_TRUE(Section("Missing").empty());
    std::vector<char> buffer(16, 'x');
    // A missing file and a missing section both give 0; neither is reported differently.
    EXPECT_EQ(platform::GetPrivateProfileSection("DISC", buffer.data(), buffer.size(), "C:\\none.ini"), 0u);
    EXPECT_EQ(platform::GetPrivateProfileSection("Missing", buffer.data(), buffer.size(), kPath), 0u);
}

TEST_F(ProfileTest, SectionBufferIsCutAndTheCutLineLeftOut)
{
    Write("[DISC]\nA=C:\\x\\1.jpg\nB=C:\\x\\2.jpg\n");
    // "A=C:\x\1.jpg" is 12 bytes + NUL; 20 bytes cut into the second line.
    std::vector<char> buffer(20, 'x');
    const std::size_t result = platform::GetPrivateProfileSection("DISC", buffer.data(), buffer.size(), kPath);
    // A cut result is the size less 2, here 20 - 2 = 18, with two NULs behind it. The first line
    // takes 13 bytes, so 5 bytes of the second get in, "B=C:\", and the splitter drops that piece.
    EXPECT_EQ(result, 18u);
    EXPECT_EQ(buffer[18], '\0');
    EXPECT_EQ(buffer[19], '\0');
    EXPECT_EQ(platform::ProfileSectionLines(buffer.data(), result, buffer.size()),
              (std::vector<std::string>{"A=C:\\x\\1.jpg"}));
    std::vector<char> roomy(40, 'x');
    // Two lines of 12 bytes, each with its NUL, make 26. The extra NUL that closes the list is not
    // counted.
    EXPECT_EQ(platform::GetPrivateProfileSection("DISC", roomy.data(), roomy.size(), kPath), 26u);
}

TEST_F(ProfileTest, WriterChangesOnlyItsLine)
{
    Write(kDisc);
    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "image2", "D:\\New\\two.jpg", kPath));
    std::string expected = kDisc;
    // The 28 characters are the whole old entry. The key was passed as "image2", but the line
    // keeps its own spelling.
    expected.replace(expected.find("IMAGE2=C:\\Data\\Music\\two.jpg"), 28, "IMAGE2=D:\\New\\two.jpg");
    EXPECT_EQ(Read(), expected);

    // Blanks around the "=" of the line stay; the value is replaced whole.
    ASSERT_TRUE(platform::WritePrivateProfileString("disc", "IMAGE1", "D:\\New\\one.jpg", kPath));
    // What precedes the "=" stays as it was, while the blanks after it and at the end of the line
    // go with the old value. The 35 characters cover all of them.
    expected.replace(expected.find("  Image1 =  C:\\Data\\Music\\one.jpg  "), 35, "  Image1 =D:\\New\\one.jpg");
    EXPECT_EQ(Read(), expected);
}

TEST_F(ProfileTest, WriterAddsEntriesAndSections)
{
    Write("[DISC]\r\nA=1\r\n\r\n[Next]\r\nB=2");
    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "New", "3", kPath));
    // The new entry goes directly after the last entry of the section, ahead of the blank line
    // that separates it from the next.
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\nNew=3\r\n\r\n[Next]\r\nB=2");
    ASSERT_TRUE(platform::WritePrivateProfileString("Next", "C", "4", kPath));
    // "B=2" had no line end, so one is added first; otherwise the new entry would run on into its
    // value.
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\nNew=3\r\n\r\n[Next]\r\nB=2\r\nC=4\r\n");
    ASSERT_TRUE(platform::WritePrivateProfileString("Added", "D", "5", kPath));
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\nNew=3\r\n\r\n[Next]\r\nB=2\r\nC=4\r\n[Added]\r\nD=5\r\n");

    Write("[DISC]\nA=1\n");
    // An empty value keeps the key with nothing after the "=" and does not remove the entry.
    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "A", "", kPath));
    EXPECT_EQ(Read(), "[DISC]\nA=\n") << "LF files stay LF";

    ASSERT_TRUE(platform::WritePrivateProfileString("DISC", "A", "1", "C:\\fresh.ini"));
    // A file that does not exist yet is created with CRLF, there being no line ends to follow.
    EXPECT_EQ(TestDir::ReadFile(m_c / "fresh.ini"), "[DISC]\r\nA=1\r\n");
}

TEST_F(ProfileTest, WriterRefusesAReadOnlyFile)
{
    Write("[DISC]\r\nA=1\r\n");
    std::filesystem::permissions(m_c / "disc.ini", std::filesystem::perms::owner_read);
    EXPECT_FALSE(platform::WritePrivateProfileString("DISC", "A", "2", kPath));
    EXPECT_EQ(Read(), "[DISC]\r\nA=1\r\n");
}

// The last line of a file may end in a lone carriage return. An entry added
// after it begins a line of its own, what was written reads back, and every
// other byte stays.
TEST_F(ProfileTest, WriterStartsANewLineAfterALoneCarriageReturn)
{
    // A lone carriage return does not end a line. In an LF file the added "\n" turns it into CRLF;
    // in a CRLF file a full "\r\n" is added, giving "\r\r\n". In the last row "[Sec]\rA=1" is one
    // header line, so A=1 is no entry of the section.
    const struct {
        const char* what;
        const char* before;
        const char* after;  // with "K=v" written into section Sec
        std::vector<std::string> section;
    } cases[] = {
        {"header alone", "[Sec]\r", "[Sec]\r\nK=v\n", {"K=v"}},
        {"header after LF lines", "A=1\n[Sec]\r", "A=1\n[Sec]\r\nK=v\n", {"K=v"}},
        {"header after CRLF lines", "[Other]\r\nA=1\r\n[Sec]\r", "[Other]\r\nA=1\r\n[Sec]\r\r\nK=v\r\n", {"K=v"}},
        {"entry last", "[Sec]\nA=1\r", "[Sec]\nA=1\r\nK=v\n", {"A=1", "K=v"}},
        {"header before an LF line", "[Sec]\rA=1\nB=2\n", "[Sec]\rA=1\nB=2\nK=v\n", {"B=2", "K=v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.before);
        ASSERT_TRUE(platform::WritePrivateProfileString("Sec", "K", "v", kPath));
        EXPECT_EQ(Read(), c.after);
        // Reading back proves that the new entry is a line of its own and not part of the header
        // or of the entry before it.
        EXPECT_EQ(Section("Sec"), c.section);
    }
}

// The file is replaced whole or not at all: whatever fails, it keeps every
// byte, and nothing is left beside it.
TEST_F(ProfileTest, WriterThatFailsLeavesTheFileAsItWas)
{
    // 600,017 bytes in all: one long comment line and a small section at the end.
    const std::string big = "; " + std::string(600000, 'c') + "\r\n[DISC]\r\nA=1\r\n";
    const fs::path small = dir.Root() / "small";
    fs::create_directories(small);
    // Of 1,048,576 bytes the file leaves fewer than 450,000 free, too few for a second copy beside
    // it. The mount outlives the loop that uses it.
    testsupport::TmpfsMount mount(small, 1 << 20);
    const struct {
        const char* what;
        char drive;
        testsupport::DriveDecl decl;
        std::string bytes;
        bool mounted;  // needs the tmpfs
    } cases[] = {
        {"full medium", 'F', {.path = small.string()}, big, true},
        {"declared capacity reached", 'G', {.capacity = big.size() + 100}, big, false},
        {"read-only drive", 'R', {.readOnly = true}, "[DISC]\r\nA=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mounted && !mount.Mounted()) {
            std::cout << "skipped: " << c.what << ": mounting a tmpfs was refused\n";
            continue;
        }
        const fs::path folder = dir.AddDrive(c.drive, c.decl);
        // Written through the host folder, so the limits declared for the drive do not stand in
        // the way of the setup.
        TestDir::WriteFile(folder / "disc.ini", c.bytes);
        const std::string path = std::string(1, c.drive) + ":\\disc.ini";
        EXPECT_FALSE(platform::WritePrivateProfileString("DISC", "A", std::string(1000, 'n'), path));
        EXPECT_TRUE(TestDir::ReadFile(folder / "disc.ini") == c.bytes);
        // Only disc.ini itself may be in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary is left";
    }
}
