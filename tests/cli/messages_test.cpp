// What kvbackup says when something goes wrong is true: it names the cause,
// the user's file (never a temporary of its own), and says a volume was
// removed only when it was. Faults are made by the test hooks.
#include "program_run.h"
#include "support/test_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TestDir;

namespace {

// Runs the kvbackup program on a small source tree and checks its exit code and what it writes to
// stderr. The fixture lays out the source, an empty medium and drive C: in a test directory. The
// test is a table: each row prepares its own trouble, gives the command line and may name a fault
// for the hooks. The rows share one directory, so the loop puts the changed parts back after each
// of them.
class MessagesTest : public ::testing::Test {
protected:
    MessagesTest()
    {
        dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed"});
        TestDir::WriteFile(P("src/f1.txt"), "one");
        // Larger than the 100000 bytes of drive T: below, so this file cannot fit there, while the
        // three bytes of f1.txt can.
        TestDir::WriteFile(P("src/f3.bin"), std::string(300000, 'x'));
        fs::create_directories(P("medium"));
    }

    fs::path P(const std::string& relative) const { return dir.Root() / relative; }

    // The faults are in the environment only for this one run: they are set just before it and
    // unset after it, so a later call without faults runs undisturbed.
    clitest::Outcome Kvbackup(std::vector<std::string> args, const std::string& faults = "")
    {
        if (!faults.empty())
            ::setenv("KV_TEST_FAULTS", faults.c_str(), 1);
        args.insert(args.begin(), KVBACKUP_PATH);
        clitest::Outcome outcome = clitest::RunProgram(args, dir.Root());
        ::unsetenv("KV_TEST_FAULTS");
        return outcome;
    }

    TestDir dir;
};

}  // namespace

TEST_F(MessagesTest, EachFailureSaysWhatHappenedAndWhy)
{
    struct Row {
        const char* name;
        // Called from the loop, not while the table is built, so its changes to the directory come
        // after the clearing up of the row before.
        std::function<std::vector<std::string>()> setUp;  // the command line after kvbackup
        std::string faults;
        int exitCode;
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
    };
    const std::vector<Row> rows = {
        {"a drives.ini that cannot be read",
         [&] {
             fs::remove(dir.ConfigDir() / "drives.ini");
             // A folder under the file's name can be opened but not read as a file: the read gives
             // EISDIR, even for root, whom permission bits would not stop.
             fs::create_directory(dir.ConfigDir() / "drives.ini");
             return std::vector<std::string>{"create", P("src"), P("medium")};
         },
         "",
         1,
         {"drives.ini cannot be read: Is a directory"},
         {"not on any drive"}},
        {"a volume that was never made",
         [&] {
             dir.AddDrive('R', {.type = "fixed", .readOnly = true});
             return std::vector<std::string>{"create", P("src"), (dir.Root() / "drive_R").string()};
         },
         "",
         1,
         {"Read-only file system", "backup failed"},
         {"removed"}},
        {"a volume that failed half-way",
         [&] {
             return std::vector<std::string>{"create", P("src"), P("medium")};
         },
         "write:BKUP_001.KVA:1:EIO",
         1,
         {"Input/output error", "BKUP_001.KVA was not complete and was removed", "backup failed"},
         {}},
        {"a volume that cannot be read",
         [&] {
             // This run passes no faults, so the set is whole and the read fault strikes only the
             // verify. EXPECT is needed because ASSERT returns without a value, which a lambda
             // returning the arguments cannot do.
             EXPECT_EQ(Kvbackup({"create", P("src"), P("medium")}).exitCode, 0);
             return std::vector<std::string>{"verify", P("medium")};
         },
         "read:BKUP_001.KVA:*:EIO",
         1,
         {"BKUP_001.KVA cannot be read: Input/output error"},
         {}},
        {"a piece whose place a folder takes",
         [&] {
             EXPECT_EQ(Kvbackup({"create", P("src"), P("medium")}).exitCode, 0);
             fs::create_directories(P("out/f1.txt"));
             return std::vector<std::string>{"extract", "--to", P("out"), P("medium")};
         },
         "",
         1,
         {"could not be restored: ", "f1.txt: a folder is in the way"},
         {}},
        {"a target that fills up",
         [&] {
             EXPECT_EQ(Kvbackup({"create", P("src"), P("medium")}).exitCode, 0);
             dir.AddDrive('T', {.type = "fixed", .capacity = 100000});
             return std::vector<std::string>{"extract", "--to", (dir.Root() / "drive_T").string(), P("medium")};
         },
         "",
         1,
         {"f3.bin", "No space left on device"},
         {"kvtmp"}},
        {"a link left out",
         [&] {
             // The link leads to a regular file, src/f1.txt, and is left out all the same; leaving
             // it out is enough for exit code 1.
             fs::create_symlink("f1.txt", P("src/link.txt"));
             return std::vector<std::string>{"create", P("src"), P("medium")};
         },
         "",
         1,
         {"link.txt: left out, not a regular file"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the run below, as it may itself run kvbackup to make the set that the
        // row then reads.
        const std::vector<std::string> args = row.setUp();
        const clitest::Outcome run = Kvbackup(args, row.faults);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        for (const std::string& text : row.said)
            EXPECT_NE(run.err.find(text), std::string::npos) << "missing '" << text << "' in\n" << run.err;
        for (const std::string& text : row.notSaid)
            EXPECT_EQ(run.err.find(text), std::string::npos) << "'" << text << "' said in\n" << run.err;
        // Every row begins again with an empty medium, no target and the map of drive C:.
        fs::remove_all(dir.ConfigDir() / "drives.ini");
        dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed"});
        fs::remove_all(P("medium"));
        fs::create_directories(P("medium"));
        fs::remove_all(P("out"));
        // Removes the link itself, not f1.txt, and does nothing in rows that made none. The rest
        // of src stays as the constructor wrote it.
        fs::remove(P("src/link.txt"));
    }
}
