// Drives the kvbackup program as a user or a script would.
#include "archive/volume_format.h"
#include "program_run.h"
#include "test_bytes.h"
#include "support/test_dir.h"
#include "support/tmpfs_mount.h"
#include "support/volume_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using clitest::Pattern;
using testsupport::TestDir;
using testsupport::VolumeBuilder;

namespace {

// An unsigned 32-bit factor, so products such as 25 * MiB (26,214,400) are computed in 32 bits.
// 4096 * MiB would wrap to 0; widen one operand before going that far.
constexpr std::uint32_t MiB = 1048576;

using Result = clitest::Outcome;

std::string Slurp(const fs::path& path)
{
    return TestDir::ReadFile(path);
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own dir and
// shares no volumes with the others.
class KvbackupTest : public ::testing::Test {
protected:
    // Drive C: holds the whole test folder.
    KvbackupTest() { dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed"}); }

    // runAs: a command that runs kvbackup, such as setpriv with its options.
    Result Kvbackup(std::vector<std::string> args, const std::vector<std::string>& runAs = {})
    {
        // The program path goes in front of its arguments first, and runAs then goes in front of
        // that: setpriv, its options, kvbackup, create and so on. Swapping the two inserts would
        // start kvbackup with setpriv as an argument. args is a copy, so the caller's list stays
        // as it was.
        args.insert(args.begin(), KVBACKUP_PATH);
        args.insert(args.begin(), runAs.begin(), runAs.end());
        return clitest::RunProgram(args, dir.Root());
    }

    // relative must not start with a slash: joining an absolute path with operator/ drops the root
    // and would point outside the test folder.
    fs::path P(const std::string& relative) const { return dir.Root() / relative; }

    TestDir dir;
};

// Source tree with Japanese names whose code page 932 form has 0x5C trail
// bytes, an empty file and a file of several pieces.
void MakeMusicTree(const fs::path& src)
{
    // In code page 932 the characters are 0x83 0x5C and 0x95 0x5C. A search for backslashes byte
    // by byte would cut both names in half.
    TestDir::WriteFile(src / "ソ" / "表.wma", Pattern(300000, 1));
    TestDir::WriteFile(src / "My Folder" / "memo.txt", "memo");
    TestDir::WriteFile(src / "empty.txt", "");
    TestDir::WriteFile(src / "large.bin", Pattern(25 * MiB, 2));
}

}  // namespace

// Runs one malformed command line after another and expects exit code 2, which keeps usage errors
// apart from the exit code 1 that failed work gives in the other tests.
TEST_F(KvbackupTest, UsageErrorsExitWithTwo)
{
    // Both folders exist, so a missing folder cannot be what makes a case fail.
    fs::create_directories(P("src"));
    fs::create_directories(P("medium"));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"create", P("src")},
        {"create", "--volume-size", "10485763", P("src"), P("medium")},
        {"create", "--volume-size", "12MB", P("src"), P("medium")},
        {"list"},
        {"verify"},
        {"extract", P("medium")},
    };
    for (const auto& args : cases) {
        const Result run = Kvbackup(args);
        // The empty case has no args[0] to name, and indexing an empty vector is undefined, hence
        // the check.
        EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(run.err.empty());
    }
    // The cases naming this folder must be refused before a volume is started in it.
    EXPECT_TRUE(fs::is_empty(P("medium")));
}

TEST_F(KvbackupTest, CreateListVerifyExtractRoundTrip)
{
    MakeMusicTree(P("src"));
    const fs::path medium = P("medium");
    fs::create_directories(medium);
    // Room for one full piece with its record. The header is not part of this figure; the size
    // check below adds kHeaderSize to it.
    const std::string volumeSize = std::to_string(kPieceSize + kRecordSize);
    Result run = Kvbackup({"create", "--volume-size", volumeSize, P("src"), medium});
    // ASSERT leaves the test here, because every later step reads the volumes this run wrote.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The middle of the 25 MiB file fills the second volume alone.
    EXPECT_NE(run.out.find("BKUP_002.KVA: 1 piece, "), std::string::npos) << run.out;
    // Each volume holds at most one full piece: the 25 MiB file spans three.
    for (const char* name : {"BKUP_001.KVA", "BKUP_002.KVA", "BKUP_003.KVA"})
        EXPECT_TRUE(fs::exists(medium / name)) << name;
    for (const auto& entry : fs::directory_iterator(medium))
        EXPECT_LE(fs::file_size(entry.path()), kHeaderSize + kPieceSize + kRecordSize) << entry.path();

    run = Kvbackup({"list", medium});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The listing shows names in UTF-8 with backslashes between folders, although the source was
    // given as a path with slashes.
    EXPECT_NE(run.out.find("ソ\\表.wma"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("large.bin (piece 2)"), std::string::npos) << run.out;
    // The fixture's drive C: covers the test folder, so the source folder is recorded as a place
    // on C:.
    EXPECT_NE(run.out.find("C:\\"), std::string::npos);

    run = Kvbackup({"verify", medium});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("intact"), std::string::npos);

    run = Kvbackup({"extract", "--to", P("restored"), medium});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* file : {"ソ/表.wma", "My Folder/memo.txt", "empty.txt", "large.bin"}) {
        // EXPECT_TRUE on a plain comparison keeps a mismatch from printing both contents, which
        // for large.bin would be 25 MiB each.
        EXPECT_TRUE(Slurp(P("restored") / file) == Slurp(P("src") / file)) << file;
        struct stat a, b;
        ASSERT_EQ(stat((P("restored") / file).c_str(), &a), 0);
        ASSERT_EQ(stat((P("src") / file).c_str(), &b), 0);
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << file;
        // Modification times need to agree only to 100 ns: 123456789 and 123456700 nanoseconds
        // both give 1234567 and count as equal.
        EXPECT_EQ(a.st_mtim.tv_nsec / 100, b.st_mtim.tv_nsec / 100) << file;
    }
}

// A set once held at most 65,536 pieces. On tmpfs, where a restored file's
// flush costs nothing, a set of more is written, read record by record as
// the volume format lays it out, verified and restored whole.
TEST_F(KvbackupTest, ASetOfMoreThanSixtyFiveThousandFiveHundredThirtySixPiecesRoundTrips)
{
    // Source, medium and restored files all lie below t, so that all of them end up on the tmpfs
    // mounted there.
    fs::create_directories(P("t"));
    // A local of the test body, so it is destroyed before the fixture's dir, which contains the
    // mount point.
    testsupport::TmpfsMount tmpfs(P("t"), 256 * std::uint64_t(MiB));
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "skipped: mounting a tmpfs is refused here";
    // 464 files more than 65,536. They spread over 100 folders of 660 files, and every thousandth
    // holds 100 bytes: 66 files and 6,600 bytes in all. The rest are empty, so nearly the whole
    // set consists of records.
    constexpr int kFiles = 66000;
    for (int i = 0; i < kFiles; ++i)
        TestDir::WriteFile(P("t/src/" + std::to_string(i % 100) + "/" + std::to_string(i) + ".wma"),
                           i % 1000 == 0 ? Pattern(100, unsigned(i)) : std::string());
    fs::create_directories(P("t/medium"));
    Result run = Kvbackup({"create", "--volume-size", std::to_string(12 * MiB), P("t/src"), P("t/medium")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::uint64_t records = 0;
    for (const char* name : {"BKUP_001.KVA", "BKUP_002.KVA"}) {
        const std::string volume = Slurp(P("t/medium") / name);
        // Checked before the copy, which would otherwise read past the end of a short file.
        ASSERT_GE(volume.size(), kHeaderSize) << name;
        VOLUME_HEADER header;
        // Copied rather than cast, since the string's bytes promise neither the alignment nor the
        // type of the structure.
        std::memcpy(&header, volume.data(), kHeaderSize);
        std::size_t at = kHeaderSize;
        for (std::uint32_t r = 0; r < header.dwRecords; ++r) {
            // Also catches a dwSize in the previous record that pointed past the end of the
            // volume, before anything is read from there.
            ASSERT_LE(at + kRecordSize, volume.size()) << name << " record " << r;
            FILE_RECORD record;
            std::memcpy(&record, volume.data() + at, kRecordSize);
            ASSERT_EQ(std::memcmp(record.szSignature, "KVFI", 4), 0) << name << " record " << r;
            // The next record starts right after this one's data: directly behind the record for
            // an empty file, 100 bytes later for a file such as 1000.wma.
            at += kRecordSize + record.dwSize;
        }
        // The last record's data has no later record to check it, so the walk must end exactly at
        // the end of the file. This rules out both cut data and stray bytes.
        EXPECT_EQ(at, volume.size()) << name;
        // Set to 1 on a volume that another follows and 0 on the last. The std::string makes this
        // compare text and not two pointers.
        EXPECT_EQ(header.bContinued, name == std::string("BKUP_001.KVA") ? 1 : 0);
        records += header.dwRecords;
    }
    // With no third volume, the records counted above are the whole set, and an empty file must
    // have a record too for the sum to reach 66,000.
    EXPECT_FALSE(fs::exists(P("t/medium/BKUP_003.KVA")));
    EXPECT_EQ(records, std::uint64_t(kFiles));

    run = Kvbackup({"verify", P("t/medium")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Kvbackup({"extract", "--to", P("t/restored"), P("t/medium")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Folders turn up in the walk as well but add 0, as is_regular_file is false for them.
    int restored = 0;
    for (const auto& entry : fs::recursive_directory_iterator(P("t/restored")))
        restored += entry.is_regular_file();
    EXPECT_EQ(restored, kFiles);
    // The first and last files and the two on either side of the 65,536 mark. File 0 holds 100
    // bytes, the other three are empty.
    for (const int i : {0, 65535, 65536, kFiles - 1}) {
        const std::string file = std::to_string(i % 100) + "/" + std::to_string(i) + ".wma";
        EXPECT_EQ(Slurp(P("t/restored") / file), Slurp(P("t/src") / file)) << file;
    }
}

TEST_F(KvbackupTest, VolumesSpreadOverSeveralFoldersAreFoundInOrder)
{
    MakeMusicTree(P("src"));
    fs::create_directories(P("m1"));
    ASSERT_EQ(Kvbackup({"create", "--volume-size", std::to_string(kPieceSize + kRecordSize), P("src"), P("m1")}).exitCode, 0);
    fs::create_directories(P("m2"));
    // Takes the middle volume away, so m1 keeps the first and third and has a gap that verify must
    // name.
    fs::rename(P("m1/BKUP_002.KVA"), P("m2/BKUP_002.KVA"));

    Result run = Kvbackup({"verify", P("m1"), P("m2")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = Kvbackup({"verify", P("m1")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("BKUP_002.KVA"), std::string::npos) << run.err;
    // The folders are given in the opposite order: volumes must be joined by their place in the
    // set, not by the order of the arguments. A wrong order would scramble large.bin, whose pieces
    // lie in all three.
    run = Kvbackup({"extract", "--to", P("out"), P("m2"), P("m1")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Slurp(P("out/large.bin")) == Slurp(P("src/large.bin")));
}

TEST_F(KvbackupTest, DamageIsNamedByVerifyAndExtract)
{
    TestDir::WriteFile(P("src/a.txt"), "first file");
    TestDir::WriteFile(P("src/b.txt"), "second file");
    fs::create_directories(P("medium"));
    ASSERT_EQ(Kvbackup({"create", P("src"), P("medium")}).exitCode, 0);
    // Flip one byte of a.txt's data in the volume.
    {
        std::string bytes = Slurp(P("medium/BKUP_001.KVA"));
        // The first record follows the header and its data follows the record, so this is the
        // fourth byte of "first file": s (0x73) becomes S (0x53). The length stays the same, so
        // the record of b.txt is still found where it was.
        bytes[kHeaderSize + kRecordSize + 3] ^= 0x20;
        TestDir::WriteFile(P("medium/BKUP_001.KVA"), bytes);
    }
    Result run = Kvbackup({"verify", P("medium")});
    EXPECT_EQ(run.exitCode, 1);
    // Verify counts pieces from 0 within the volume, so a.txt is piece 0 and b.txt would be piece
    // 1.
    EXPECT_NE(run.err.find("BKUP_001.KVA: piece 0"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("a.txt"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("b.txt"), std::string::npos) << run.err;

    run = Kvbackup({"extract", "--to", P("out"), P("medium")});
    // One damaged file makes the exit code 1 even though the others are restored.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("a.txt"), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(P("out/b.txt")), "second file") << "the rest goes on";
}

// The file has a volume's name but not its content, so all three reading commands have to judge it
// by what it holds.
TEST_F(KvbackupTest, NotAVolumeIsRefused)
{
    fs::create_directories(P("medium"));
    TestDir::WriteFile(P("medium/BKUP_001.KVA"), "0123456789");
    Result run = Kvbackup({"verify", P("medium")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not a backup volume"), std::string::npos) << run.err;
    run = Kvbackup({"list", P("medium")});
    EXPECT_EQ(run.exitCode, 1);
    run = Kvbackup({"extract", "--to", P("out"), P("medium")});
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(KvbackupTest, CreateKeepsOlderVolumesAndNamesWhatItCannotStore)
{
    TestDir::WriteFile(P("src/ok.txt"), "fine");
    // A musical note emoji, which code page 932 has no form for. The file cannot be stored under
    // its name, so create must name it and exit with 1 while still storing ok.txt.
    TestDir::WriteFile(P("src/\xF0\x9F\x8E\xB5.mp3"), "emoji name");
    fs::create_directories(P("medium"));
    Result run = Kvbackup({"create", P("src"), P("medium")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("\xF0\x9F\x8E\xB5.mp3"), std::string::npos) << run.err;
    run = Kvbackup({"extract", "--to", P("out"), P("medium")});
    // The set is complete in itself: leaving a file out shows in create's exit code, not in a
    // later extract.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Slurp(P("out/ok.txt")), "fine");

    const std::string before = Slurp(P("medium/BKUP_001.KVA"));
    run = Kvbackup({"create", P("src"), P("medium")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("already holds backup volumes"), std::string::npos) << run.err;
    // Compared byte for byte, as a refused create must not have touched the volume already there.
    EXPECT_EQ(Slurp(P("medium/BKUP_001.KVA")), before);
}

// A file kvbackup may not read is named and left out, and the others are
// backed up. Where the test runs as root, who may read anything, kvbackup
// runs as the unprivileged user nobody.
TEST_F(KvbackupTest, AFileThatCannotBeReadIsNamedAndLeftOut)
{
    TestDir::WriteFile(P("src/ok.txt"), "fine");
    TestDir::WriteFile(P("src/secret.txt"), "private");
    fs::create_directories(P("medium"));
    std::vector<std::string> runAs;
    // Root passes permission checks whatever the mode bits say, so taking them away would not make
    // the file unreadable. Another user has to run kvbackup in that case.
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "skipped: setpriv, to run kvbackup as another user, is missing";
        // 65534 is the usual id of nobody. The group id and extra groups are dropped too, or
        // root's groups could still grant access.
        runAs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // On a folder the exec bit is the right to pass through it, without which nobody could not
        // reach the files inside.
        const fs::perms others = fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(dir.Root(), others, fs::perm_options::add);
        for (const auto& entry : fs::recursive_directory_iterator(dir.Root()))
            fs::permissions(entry.path(), others, fs::perm_options::add);
        // nobody also has to create the volume here, which needs write permission on the folder.
        fs::permissions(P("medium"), fs::perms::others_all, fs::perm_options::add);
        // Must come after the loop, which gave others read permission on this file too. Without an
        // option, permissions replaces the whole mode, leaving 0600.
        fs::permissions(P("src/secret.txt"), fs::perms::owner_read | fs::perms::owner_write);
    } else {
        fs::permissions(P("src/secret.txt"), fs::perms::none);
    }
    Result run = Kvbackup({"create", P("src"), P("medium")}, runAs);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("secret.txt: the file cannot be read"), std::string::npos) << run.err;
    // Runs without runAs: nobody was granted only read and exec on the test folder, while extract
    // has to create out in it.
    run = Kvbackup({"extract", "--to", P("out"), P("medium")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Slurp(P("out/ok.txt")), "fine");
    EXPECT_FALSE(fs::exists(P("out/secret.txt")));
}

// A fixed drive is written until it is full, and the volume that did not
// fit is removed; a removable medium smaller than a piece and the margin is
// refused before anything is written.
TEST_F(KvbackupTest, AMediumTooSmallFailsWithNothingLeft)
{
    TestDir::WriteFile(P("src/big.bin"), Pattern(3 * MiB, 5));
    // Both rows fail with exit code 1 but at different points: the fixed drive names the volume it
    // was writing, the removable one the size every medium needs.
    const struct {
        const char* type;
        const char* named;
    } rows[] = {
        {"fixed", "BKUP_001.KVA"},
        {"removable", "the medium is too small; every medium of the set must hold at least 9 MiB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        // The 3 MiB source cannot fit in 2 MiB. Each row sets up drive E: anew with its own type.
        dir.AddDrive('E', {.type = row.type, .capacity = 2 * MiB});
        const fs::path medium = dir.Root() / "drive_E";
        Result run = Kvbackup({"create", P("src"), medium});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(row.named), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(medium / "BKUP_001.KVA"));
    }
}

namespace {

// 120 times 表 (0x95 0x5C in code page 932): a name of 240 bytes there and
// 360 in UTF-8, whose trail bytes are backslashes.
std::string LongNameCp932()
{
    std::string name;
    for (int i = 0; i < 120; ++i)
        name += "\x95\x5C";
    // With the extension the stored name takes 244 bytes.
    return name + ".wma";
}

// The same name as list must print it. It grows from 244 bytes to 364 in UTF-8, so room measured
// by the stored length would not hold it.
std::string LongNameUtf8()
{
    std::string name;
    for (int i = 0; i < 120; ++i)
        name += "表";
    return name + ".wma";
}

// One record for PutVolume to write. pathCp932 is taken as raw bytes, so tests can store names
// that are not valid text. piece counts a file's pieces from 0, while list shows them from 1: a
// value of 1 appears as "(piece 2)".
struct Piece {
    std::string pathCp932;
    std::string data;
    std::uint16_t piece = 0;
};

// A volume of set 7, backed up from C:\Src\ unless the test says otherwise.
void PutVolume(const fs::path& file, std::uint16_t index, bool continued, const std::vector<Piece>& pieces,
               const std::string& sourceDir = "C:\\Src\\")
{
    // index counts from 0, so BKUP_001.KVA carries index 0, and continued is true when another
    // volume of the set follows.
    VolumeBuilder volume(index, 7, sourceDir, continued);
    for (const Piece& piece : pieces)
        volume.AddPiece(piece.pathCp932, piece.data, piece.piece);
    TestDir::WriteFile(file, volume.Bytes());
}

// The media of the hostile-set rows, in medium.
void MakeMedium(const std::string& kind, const fs::path& medium)
{
    // A kind that matches no branch leaves the folder empty, so the strings here and in the test's
    // rows must agree exactly.
    fs::create_directories(medium);
    if (kind == "fifo") {
        // Opening a FIFO for reading normally waits until someone writes to it, so a program that
        // just opened it would hang. A failed ASSERT leaves only this function, not the test that
        // called it.
        ASSERT_EQ(mkfifo((medium / "BKUP_001.KVA").c_str(), 0666), 0);
    } else if (kind == "lower-case names") {
        PutVolume(medium / "bkup_001.kva", 0, true, {{"a.txt", "first volume"}});
        PutVolume(medium / "bkup_002.kva", 1, false, {{"b.txt", "second volume"}});
    } else if (kind == "names to show") {
        // The first name holds an escape sequence that clears the screen and a line break followed
        // by text posing as another list entry. The source folder tries to set the terminal's
        // title.
        PutVolume(medium / "BKUP_001.KVA", 0, false,
                  {{"evil\x1b[2J\r\n    0  forged.txt", "x"}, {LongNameCp932(), "one"}, {LongNameCp932(), "two", 1}},
                  "C:\\Src\\\x1b]0;title\x07");
    } else if (kind == "control characters in a file name") {
        PutVolume(medium / "BKUP_\x1b[2J.KVA", 0, false, {{"a.txt", "x"}});
    } else if (kind == "absolute path") {
        PutVolume(medium / "BKUP_001.KVA", 0, false, {{"rel.txt", "relative"}, {"C:\\Elsewhere\\abs.txt", "absolute"}});
    } else if (kind == "refused paths") {
        // 0x81 begins a two-byte character in code page 932, and the dot after it cannot be its
        // second byte. The other two bad paths climb with "..", one of them behind a drive letter
        // without a root.
        PutVolume(medium / "BKUP_001.KVA", 0, false,
                  {{"..\\escaped.txt", "climbs out"},
                   {"bad\x81.txt", "not code page 932"},
                   {"C:..\\..\\escaped.txt", "climbs out from its drive folder"},
                   {"ok.txt", "fine"}});
    }
}

}  // namespace

// Sets and media built to hurt: each is refused at once with a clear message,
// read in whatever letter case its names have, shown without letting a name
// reach the terminal raw, or restored under the target.
TEST_F(KvbackupTest, HostileSetsAndMedia)
{
    // One command run on one kind of medium, with what it must print and leave on disk. args needs
    // at least two entries, because the trace message reads args[1].
    struct Row {
        const char* medium;
        std::vector<std::string> args;  // "{medium}" and "{out}" stand for the folders
        int exitCode;
        std::vector<std::string> shown;  // in stdout or stderr
        std::vector<std::string> files;  // under the test folder afterwards
        std::vector<std::string> noFiles;
    };
    const std::string root = dir.Root().string();
    const std::string notRegular = "BKUP_001.KVA cannot be opened: not a regular file";
    // The doubled backslashes are C++ escapes: a control character is expected as visible text, so
    // byte 0x1B appears as the four characters \x1b and a line break as \r\n spelled out.
    const Row rows[] = {
        {"fifo", {"list", "{medium}"}, 1, {notRegular}, {}, {}},
        {"fifo", {"verify", "{medium}"}, 1, {notRegular}, {}, {}},
        {"fifo", {"extract", "--to", "{out}", "{medium}"}, 1, {notRegular}, {}, {"out/BKUP_001.KVA"}},
        {"lower-case names", {"verify", "{medium}"}, 0, {"bkup_002.kva: 1 piece, all intact"}, {}, {}},
        {"lower-case names", {"extract", "--to", "{out}", "{medium}"}, 0, {}, {"out/a.txt", "out/b.txt"}, {}},
        {"names to show",
         {"list", "{medium}"},
         0,
         {"  base C:\\Src\\\\x1b]0;title\\x07\n", "---A  evil\\x1b[2J\\r\\n    0  forged.txt\n",
          "---A  " + LongNameUtf8() + "\n", "---A  " + LongNameUtf8() + " (piece 2)\n"},
         {},
         {}},
        {"control characters in a file name", {"list", "{medium}"}, 0, {"BKUP_\\x1b[2J.KVA"}, {}, {}},
        {"absolute path",
         {"extract", "--to", "{out}", "{medium}"},
         0,
         {"C:\\Elsewhere\\abs.txt: stored with an absolute path, restored as " + root + "/out/C/Elsewhere/abs.txt"},
         {"out/rel.txt", "out/C/Elsewhere/abs.txt"},
         {"Elsewhere"}},
        {"absolute path",
         {"extract", "--recorded-places", "--to", "{out}", "{medium}"},
         0,
         {"C:\\Elsewhere\\abs.txt: stored with an absolute path, restored as " + root + "/Elsewhere/abs.txt"},
         {"out/rel.txt", "Elsewhere/abs.txt"},
         {"out/C"}},
        {"refused paths",
         {"verify", "{medium}"},
         1,
         {"piece 0 (..\\escaped.txt) would not be restored", "piece 1 (bad\\x81.txt) would not be restored",
          "piece 2 (C:..\\..\\escaped.txt) would not be restored", "3 of 4 pieces would not be restored"},
         {},
         {}},
        {"refused paths",
         {"extract", "--to", "{out}", "{medium}"},
         1,
         {"piece 0 could not be restored", "piece 1 could not be restored", "piece 2 could not be restored"},
         {"out/ok.txt"},
         {"escaped.txt", "out/escaped.txt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.medium) + ": " + row.args.front() + " " + row.args[1]);
        // Rows share these folders, so leftovers would spoil the next row's checks. Elsewhere
        // needs its own removal because --recorded-places restores there, outside out: drive C: is
        // the test folder itself.
        fs::remove_all(P("medium"));
        fs::remove_all(P("out"));
        fs::remove_all(P("Elsewhere"));
        MakeMedium(row.medium, P("medium"));
        std::vector<std::string> args;
        // A placeholder is replaced only when it is the whole argument.
        for (const std::string& arg : row.args)
            args.push_back(arg == "{medium}" ? P("medium").string() : arg == "{out}" ? P("out").string() : arg);
        const Result run = Kvbackup(args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
        // Messages may come on either stream, so both are searched as one text.
        const std::string shown = run.out + run.err;
        for (const std::string& text : row.shown)
            EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
        // Every line is one line of ours: no name brought a control character.
        for (char c : shown)
            EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) << int(c) << "\n" << shown;
        for (const std::string& file : row.files)
            EXPECT_TRUE(fs::exists(P(file))) << file;
        // For the refused paths, ..\escaped.txt below out and C:..\..\escaped.txt below out/C
        // would both land at escaped.txt in the test folder, so that place is checked too.
        for (const std::string& file : row.noFiles)
            EXPECT_FALSE(fs::exists(P(file))) << file;
    }
}
