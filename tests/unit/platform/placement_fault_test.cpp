// Copies and replacements under injected I/O faults: a file takes the
// target's name only once its data is on the medium, a failure before that
// leaves the old file (or nothing) and no temporary, and a failure after the
// file took its place says so instead of counting as a file not placed.
#include "platform/file_system.h"
#include "platform/replacement_file.h"
#include "platform/test_hooks.h"

#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::Placement;
using testsupport::TestDir;

namespace {

// Names in folder, hidden ones (temporaries) included.
std::vector<std::string> Names(const fs::path& folder)
{
    // Lists one level only; a failure to read the folder throws out of the test.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to make the comparison with
    // a literal list repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

class PlacementFaultTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so faults set in one test are not still in force
    // in the next.
    ~PlacementFaultTest() override { platform::test_hooks::SetFaults(""); }
};

TEST_F(PlacementFaultTest, CopiesEndOldOrNewWholeWhateverFails)
{
    struct Case {
        // An operation, the name of the file or folder it hits, a number and the errno name. That
        // errno is what the copy must report in error.
        const char* faults;
        bool targetExists;
        Placement placement;
        int error;
    };
    // Naming live.db hits the copy before it has its name, so the old file survives. Naming
    // LocalDB hits the flush of the folder, which comes after the name is taken: the new content
    // is there and only PlacedNotFlushed tells of the error.
    const Case cases[] = {
        {"read:new.db:1:EIO", true, Placement::NotPlaced, EIO},
        {"write:live.db:1:ENOSPC", true, Placement::NotPlaced, ENOSPC},
        {"write:live.db:1:ENOSPC", false, Placement::NotPlaced, ENOSPC},
        {"flush:live.db:1:EIO", true, Placement::NotPlaced, EIO},
        {"flush:live.db:1:EIO", false, Placement::NotPlaced, EIO},
        {"flush:LocalDB:1:EIO", true, Placement::PlacedNotFlushed, EIO},
        {"flush:LocalDB:1:EROFS", false, Placement::PlacedNotFlushed, EROFS},
        {"", false, Placement::Placed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.faults << (c.targetExists ? " over a file" : " to a new file"));
        // A new tree for each case, so that a live.db placed by one case cannot pass for the
        // existing target of the next.
        TestDir dir;
        const fs::path e = dir.AddDrive('E');
        TestDir::WriteFile(e / "Backup" / "new.db", "restored database");
        fs::create_directories(e / "LocalDB");
        if (c.targetExists)
            TestDir::WriteFile(e / "LocalDB" / "live.db", "live database");
        platform::test_hooks::SetFaults(c.faults);
        // Cleared so that an errno left from an earlier case cannot satisfy the check below.
        errno = 0;
        EXPECT_EQ(platform::CopyFilePlacing("E:\\Backup\\new.db", "E:\\LocalDB\\live.db", false), c.placement);
        if (c.placement != Placement::Placed) {
            EXPECT_EQ(errno, c.error);
        }
        platform::test_hooks::SetFaults("");
        // PlacedNotFlushed is checked together with Placed: both must show the whole new content.
        if (c.placement != Placement::NotPlaced) {
            EXPECT_EQ(TestDir::ReadFile(e / "LocalDB" / "live.db"), "restored database");
        } else if (c.targetExists) {
            EXPECT_EQ(TestDir::ReadFile(e / "LocalDB" / "live.db"), "live database");
        }
        // The exact listing also rules out temporaries. A write fault with no old file must leave
        // the folder empty; with an old file it must leave live.db alone.
        EXPECT_EQ(Names(e / "LocalDB"),
                  (c.targetExists || c.placement != Placement::NotPlaced ? std::vector<std::string>{"live.db"}
                                                                         : std::vector<std::string>{}));
    }
}

TEST_F(PlacementFaultTest, AReplacementWhoseFolderCannotBeFlushedIsInPlace)
{
    TestDir dir;
    const fs::path e = dir.AddDrive('E');
    TestDir::WriteFile(e / "LocalDB" / "CDImage.ini", "old");
    // The order matters: the data flush fault comes first and keeps "old", which the next pass
    // then replaces. The other way round, "new" would already be there when "old" is expected.
    for (const char* faults : {"flush:CDImage.ini:1:EIO", "flush:LocalDB:1:EIO"}) {
        SCOPED_TRACE(faults);
        platform::ReplacementFile file;
        ASSERT_TRUE(file.Open("E:\\LocalDB\\CDImage.ini"));
        file.Data().Write("new", 3);
        // Set after Open and Write, so that only Commit meets the fault.
        platform::test_hooks::SetFaults(faults);
        const Placement placement = file.Commit(nullptr, nullptr, INVALID_FILE_ATTRIBUTES);
        platform::test_hooks::SetFaults("");
        // The data flush comes before the name: a failure there keeps the old file.
        const bool dataFlushFailed = std::string(faults).starts_with("flush:CDImage");
        EXPECT_EQ(placement, dataFlushFailed ? Placement::NotPlaced : Placement::PlacedNotFlushed);
        EXPECT_EQ(TestDir::ReadFile(e / "LocalDB" / "CDImage.ini"), dataFlushFailed ? "old" : "new");
        // The ReplacementFile is still alive here, so it is Commit, not the destructor, that must
        // have left no temporary name behind.
        EXPECT_EQ(Names(e / "LocalDB"), std::vector<std::string>{"CDImage.ini"});
    }
}

}  // namespace
