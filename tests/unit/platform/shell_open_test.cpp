/*
 * Checks that ShellOpen starts the right program with a web address as its single argument, and
 * refuses everything else. RecordingProgram stands in for the browser and notes the arguments of
 * each start. Starts are seen with a delay, so tests wait with WaitForStart before they count or
 * compare. Programs are found by full path, by drive path or through PATH, which ScopedPath
 * narrows to one folder so that nothing installed on the machine can be started instead.
 */
#include "platform/shell_open.h"

#include "support/recording_program.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::RecordingProgram;
using testsupport::TestDir;

namespace {

// PATH set to one folder for the life of the object.
class ScopedPath {
public:
    explicit ScopedPath(const fs::path& folder)
    {
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("PATH"))
            m_old = old;
        setenv("PATH", folder.c_str(), 1);
    }
    // Tells a PATH that was not set from an empty one: the first is removed again, the second set
    // back to empty.
    ~ScopedPath()
    {
        if (m_old)
            setenv("PATH", m_old->c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    // Empty when PATH was not set at all.
    std::optional<std::string> m_old;
};

TEST(ShellOpenTest, HandsTheAddressOverAsTheOnlyArgumentUnchanged)
{
    TestDir dir;
    RecordingProgram browser(dir.Root(), "browser");
    // A file that comes into being only if a shell interprets one of the addresses below.
    const fs::path trap = dir.Root() / "trap";
    const std::string addresses[] = {
        "https://auth.example.com/rights?id=KV-1&next=2",
        "http://example.com/a b  c",
        "HTTPS://EXAMPLE.COM/it's \"quoted\"",
        "http://x/a; touch " + trap.string(),
        "https://x/$(touch " + trap.string() + ")",
        "https://x/`touch " + trap.string() + "`",
        "https://x/ | tee " + trap.string() + " && echo > " + trap.string(),
        "https://x/* ? [a-z] ~ $HOME ${PATH} \\n \\",
        "https://x/ -h",
        "https://例え.jp/認証?曲=夜明け",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(platform::ShellOpen(browser.Path().string(), address));
        // Expects an argument list of exactly this one string, so an address split at its blanks
        // would not match.
        EXPECT_TRUE(browser.WaitForStart({address}));
    }
    // One start for each address, none doubled.
    EXPECT_EQ(browser.Starts().size(), std::size(addresses));
    EXPECT_FALSE(fs::exists(trap));
}

// What the rights server hands back may have been altered on the way: only
// http and https addresses reach the browser, so that nothing can pass as
// one of its options or open another kind of address.
TEST(ShellOpenTest, StartsNothingForAnythingButAWebAddress)
{
    TestDir dir;
    RecordingProgram browser(dir.Root(), "browser");
    const fs::path trap = dir.Root() / "trap";
    const std::string refused[] = {
        "-h",
        "--renderer-cmd-prefix=touch " + trap.string(),
        "--new-window",
        " https://example.com/",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/",
        "httpx://example.com/",
        "http:/example.com/",
        "http://",
        "https://",
        "example.com",
        "",
    };
    for (const std::string& address : refused) {
        SCOPED_TRACE(address);
        // Reset for each address, so that EINVAL must come from the calls of this pass.
        errno = 0;
        EXPECT_FALSE(platform::IsWebAddress(address));
        EXPECT_FALSE(platform::ShellOpen(browser.Path().string(), address));
        EXPECT_EQ(errno, EINVAL);
    }
    // A start asked for after them is the only one the browser records.
    ASSERT_TRUE(platform::ShellOpen(browser.Path().string(), "https://example.com/after"));
    ASSERT_TRUE(browser.WaitForStart({"https://example.com/after"}));
    // Compares the whole record, so a start for a refused address would show as an extra entry.
    EXPECT_EQ(browser.Starts(), (std::vector<std::vector<std::string>>{{"https://example.com/after"}}));
    EXPECT_FALSE(fs::exists(trap));
}

TEST(ShellOpenTest, FindsTheProgramByDrivePathOrInPath)
{
    TestDir dir;
    // The drive's folder stands for C:\, so C:\Tools\browser must resolve to Tools/browser inside
    // it.
    const fs::path drive = dir.AddDrive('C');
    RecordingProgram onDrive(drive / "Tools", "browser");
    EXPECT_TRUE(platform::ShellOpen("C:\\Tools\\browser", "https://example.com/by drive path"));
    EXPECT_TRUE(onDrive.WaitForStart({"https://example.com/by drive path"}));

    RecordingProgram inPath(dir.Root() / "bin", "webbrowser");
    // Replaces PATH rather than adding to it, so "webbrowser" can only be the one recorded here.
    ScopedPath path(dir.Root() / "bin");
    EXPECT_TRUE(platform::ShellOpen("webbrowser", "https://example.com/by name"));
    EXPECT_TRUE(inPath.WaitForStart({"https://example.com/by name"}));
}

TEST(ShellOpenTest, WithoutAProgramStartsXdgOpen)
{
    TestDir dir;
    RecordingProgram opener(dir.Root() / "bin", "xdg-open");
    // Keeps a real xdg-open of the machine from being found and opening the address.
    ScopedPath path(dir.Root() / "bin");
    EXPECT_TRUE(platform::ShellOpen("", "https://example.com/x y"));
    EXPECT_TRUE(opener.WaitForStart({"https://example.com/x y"}));
}

TEST(ShellOpenTest, FailsWhenTheProgramCannotBeStarted)
{
    TestDir dir;
    dir.AddDrive('C');
    TestDir::WriteFile(dir.Root() / "not-executable", "#!/bin/sh\n");
    // Made the whole PATH below, so that the empty program name finds no xdg-open.
    fs::create_directories(dir.Root() / "empty");
    ScopedPath path(dir.Root() / "empty");
    // The web address is a good one in each case, so the failure must come from the program:
    // absent, not executable, absent on a mapped drive, or on a drive that is not mapped.
    // ShellOpen has to report this to its caller.
    const std::string programs[] = {
        (dir.Root() / "missing").string(),
        (dir.Root() / "not-executable").string(),
        "C:\\Tools\\missing",
        "Q:\\unmapped\\browser",
        "",  // xdg-open, which this PATH does not have
    };
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        EXPECT_FALSE(platform::ShellOpen(program, "https://example.com/"));
    }
}

}  // namespace
