// kvbackup at a terminal and in scripts: its progress line, extracting and
// listing only the files asked for, the JSON listing, --version, --help and
// the usage errors.
#include "archive/crc32.h"
#include "archive/stored_path.h"
#include "archive/volume_format.h"
#include "platform/codepage.h"
#include "program_run.h"
#include "test_bytes.h"
#include "support/test_dir.h"
#include "support/volume_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using clitest::ErrorsTo;
using clitest::Outcome;
using clitest::Pattern;
using testsupport::TestDir;

namespace {

constexpr std::uint32_t MiB = 1048576;
// Handed to each program run as the terminal's width. The long names of the progress test are
// wider: 90 letters, and 40 Japanese characters of two columns each.
constexpr unsigned short kColumns = 60;

// An empty part is found in every text, so a table row that expects no message leaves its text
// empty and passes this check.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The display columns of UTF-8 text whose only wide characters are the
// Japanese ones of these tests (three bytes each); false for text that is
// not UTF-8.
bool Columns(const std::string& text, std::size_t& columns)
{
    columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // 0 marks a byte that cannot start a sequence: a continuation byte, or 0xC0 and 0xC1,
        // which could only start overlong forms. The larger lead bytes must be tested first, as
        // each comparison only sets a lower bound.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        // A sequence that runs past the end is what a line cut in the middle of a character leaves
        // behind. The test also keeps the loop below inside the text.
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        // "表.wma" is seven bytes but six columns: two for the Japanese character and one for each
        // of the four others.
        columns += length == 3 ? 2 : 1;
        at += length;
    }
    return true;
}

// Drive C: (names told apart by letter case) holds the test folder; drive D:
// beside it in drive_D ignores letter case.
class KvbackupOptionsTest : public ::testing::Test {
protected:
    // The letter case rule is set for both drives, so the rows that compare the two do not depend
    // on a default.
    KvbackupOptionsTest()
    {
        dir.AddDrive('C', {.path = dir.Root().string(), .type = "fixed", .ignoreCase = "0"});
        dir.AddDrive('D', {.type = "fixed", .ignoreCase = "1"});
    }

    // args is taken by value, so the program's path can be put in front without changing the
    // caller's list. Unless a test names a file, the program finds its standard input empty.
    Outcome Kvbackup(std::vector<std::string> args, ErrorsTo errorsTo = ErrorsTo::File,
                     const fs::path& stdinPath = "/dev/null")
    {
        args.insert(args.begin(), KVBACKUP_PATH);
        return clitest::RunProgram(args, dir.Root(), errorsTo, kColumns, stdinPath);
    }

    fs::path P(const std::string& relative) const { return dir.Root() / relative; }

    // The regular files under folder, relative, '/' between folders.
    static std::set<std::string> FilesUnder(const fs::path& folder)
    {
        std::set<std::string> files;
        // A missing folder counts as an empty one: a run that restores nothing need not have made
        // its target, and the iterator below would throw on it.
        if (!fs::exists(folder))
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), folder).generic_string());
        return files;
    }

    // A set of src in medium, a volume ending after each full piece.
    void CreateSet(const fs::path& medium)
    {
        fs::create_directories(medium);
        const Outcome run =
            Kvbackup({"create", "--volume-size", std::to_string(kPieceSize + kRecordSize), P("src"), medium});
        // An ASSERT leaves only this helper, not the test that called it: after a failed create
        // the test goes on and its later checks fail too.
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // GoogleTest builds a new fixture for each test, so every test starts with a folder of its own
    // and has to make its source tree and its set itself.
    TestDir dir;
};

// Letter case that only a case-ignoring drive overlooks, a name of two
// pieces, a Japanese folder.
void MakeTree(const fs::path& src)
{
    // No two files of the tree have the same size, so contents restored under the wrong name
    // cannot pass the comparison with the source.
    TestDir::WriteFile(src / "Music" / "Artist" / "a.wma", Pattern(3000, 1));
    TestDir::WriteFile(src / "Music" / "Artist" / "b.WMA", Pattern(4000, 2));
    TestDir::WriteFile(src / "Music" / "other.mp3", Pattern(5000, 3));
    TestDir::WriteFile(src / "My Folder" / "memo.txt", "memo");
    // Both Japanese characters end in the byte 0x5C in code page 932, the encoding of stored
    // paths: ソ is 83 5C and 表 is 95 5C. That byte is also the backslash, so these names break
    // wherever a stored path is split byte by byte.
    TestDir::WriteFile(src / "ソ" / "表.wma", Pattern(6000, 4));
    // Larger than one piece, so it continues on a second volume; the tests of --include and of the
    // JSON listing rely on that.
    TestDir::WriteFile(src / "large.bin", Pattern(11 * MiB, 5));
}

}  // namespace

// The progress line: on a terminal unless --quiet, elsewhere only with
// --progress; cut to the terminal's width; never hiding an error.
TEST_F(KvbackupOptionsTest, ProgressLineOnATerminalOrWhenAskedFor)
{
    MakeTree(P("src"));
    TestDir::WriteFile(P("src/long/" + std::string(90, 'x') + ".wma"), "long ASCII name");
    std::string japanese;
    // 40 characters are 120 bytes but 80 columns, so a cut that counts bytes or characters instead
    // of columns gives a line of the wrong width, or one that ends inside a character.
    for (int i = 0; i < 40; ++i)
        japanese += "表";
    TestDir::WriteFile(P("src/long/" + japanese + ".wma"), "long Japanese name");
    CreateSet(P("set"));
    fs::create_directories(P("part"));
    // A medium with only the first volume of the set. Verifying it fails, and as the total is not
    // known the progress line has to do without a percentage.
    fs::copy_file(P("set/BKUP_001.KVA"), P("part/BKUP_001.KVA"));

    // What the progress line has to show: the volume's name with a percentage, the volume's name
    // without one, or no line at all.
    enum class Line { Percent, BytesOnly, None };
    struct Row {
        const char* name;
        std::vector<std::string> args;  // "{new}": a new folder for each row
        ErrorsTo errorsTo;
        Line line;
        int exitCode;
        std::string shown;  // on stderr besides
    };
    const std::string set = P("set").string();
    // The rows cross the commands with where stderr goes and with the two options: --progress
    // brings the line into a file, --quiet takes it off a terminal, and an error is still named
    // under --quiet.
    const Row rows[] = {
        {"create on a terminal", {"create", P("src"), "{new}"}, ErrorsTo::Terminal, Line::Percent, 0, ""},
        {"create into a file", {"create", P("src"), "{new}"}, ErrorsTo::File, Line::None, 0, ""},
        {"create with --progress into a file",
         {"create", "--progress", P("src"), "{new}"},
         ErrorsTo::File,
         Line::Percent,
         0,
         ""},
        {"create with --quiet on a terminal",
         {"create", "--quiet", P("src"), "{new}"},
         ErrorsTo::Terminal,
         Line::None,
         0,
         ""},
        {"verify on a terminal", {"verify", set}, ErrorsTo::Terminal, Line::Percent, 0, ""},
        {"verify with --quiet on a terminal", {"verify", "--quiet", set}, ErrorsTo::Terminal, Line::None, 0, ""},
        {"verify with a volume missing: no total",
         {"verify", P("part")},
         ErrorsTo::Terminal,
         Line::BytesOnly,
         1,
         "BKUP_002.KVA was not found"},
        {"extract on a terminal", {"extract", "--to", "{new}", set}, ErrorsTo::Terminal, Line::Percent, 0, ""},
        {"extract into a file", {"extract", "--to", "{new}", set}, ErrorsTo::File, Line::None, 0, ""},
        {"extract with --progress into a file",
         {"extract", "--progress", "--to", "{new}", set},
         ErrorsTo::File,
         Line::Percent,
         0,
         ""},
        {"extract with --quiet still names errors",
         {"extract", "--quiet", "--include", "nothing", "--to", "{new}", set},
         ErrorsTo::Terminal,
         Line::None,
         1,
         "--include 'nothing' matched no file"},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        // Makes the folder and puts its path into the argument in one step. The counter runs on
        // over the rows (new1, new2 and so on), so no run meets the volumes or files of an earlier
        // one.
        for (std::string& arg : args)
            if (arg == "{new}")
                fs::create_directories(arg = P("new" + std::to_string(++made)).string());
        const Outcome run = Kvbackup(args, row.errorsTo);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_TRUE(Contains(run.err, row.shown)) << run.err;
        const bool percent = Contains(run.err, "% ");
        const bool volumeShown = Contains(run.err, "BKUP_001.KVA: ");
        // On a terminal each rewrite must also erase the rest of the line, or the end of a longer
        // line would stay visible. A lone '\r' would prove nothing there, since a terminal by
        // default puts one before each newline; in a file it is proof enough.
        const bool rewritten = Contains(run.err, row.errorsTo == ErrorsTo::Terminal ? "\r\033[K" : "\r");
        EXPECT_EQ(percent, row.line == Line::Percent) << run.err;
        EXPECT_EQ(volumeShown, row.line != Line::None) << run.err;
        EXPECT_EQ(rewritten, row.line != Line::None) << run.err;
        if (row.errorsTo != ErrorsTo::Terminal)
            continue;
        // Every line the terminal shows fits its width and is whole UTF-8.
        std::string segment;
        std::istringstream lines(run.err);
        while (std::getline(lines, segment, '\r')) {
            // The terminal's "\r\n" is split at its '\r', which leaves the '\n' at the start of
            // the next segment. A segment of newlines alone becomes empty, as erase then gets npos
            // for its count.
            segment.erase(0, segment.find_first_not_of('\n'));
            if (segment.starts_with("\033[K"))
                segment.erase(0, 3);
            std::size_t columns = 0;
            EXPECT_TRUE(Columns(segment, columns)) << segment;
            // Lines with the program's name in front are messages, which may be longer than the
            // terminal is wide; the width is demanded of the others only.
            if (!Contains(segment, "kvbackup: ")) {
                // Strictly less, so that the last column stays free: 59 columns pass and 60 fail.
                // Text that reaches the last column can make a terminal wrap, and '\r' would then
                // return to the wrong line.
                EXPECT_LT(columns, kColumns) << segment;
            }
        }
    }
}

// extract and list --include: a file, a folder's subtree, '*' and '?', letter
// case by the drive's rule, a pattern that matched nothing named.
TEST_F(KvbackupOptionsTest, IncludeRestoresAndListsOnlyWhatIsAsked)
{
    MakeTree(P("src"));
    CreateSet(P("set"));
    // What both wildcard and folder patterns give when letter case does not matter; b.WMA is the
    // file that tells the two drives apart.
    const std::vector<std::string> artist = {"Music/Artist/a.wma", "Music/Artist/b.WMA"};
    struct Row {
        const char* name;
        std::vector<std::string> patterns;
        const char* target;  // under the test folder: out on C:, drive_D/out on D:
        int exitCode;
        std::vector<std::string> restored;
        std::vector<std::string> unmatched;
    };
    const Row rows[] = {
        {"a file", {"My Folder/memo.txt"}, "out", 0, {"My Folder/memo.txt"}, {}},
        {"a folder and its subtree", {"Music"}, "out", 0, {artist[0], artist[1], "Music/other.mp3"}, {}},
        {"a folder with backslashes, as stored", {"Music\\Artist\\"}, "out", 0, artist, {}},
        {"'*', letter case told apart", {"Music/*.wma"}, "out", 0, {artist[0]}, {}},
        {"'*', letter case ignored", {"Music/*.wma"}, "drive_D/out", 0, artist, {}},
        {"'?' for one Japanese character", {"?/表.wma"}, "out", 0, {"ソ/表.wma"}, {}},
        {"a file of two volumes beside a pattern matching nothing",
         {"large.bin", "nothing*"},
         "out",
         1,
         {"large.bin"},
         {"nothing*"}},
        {"a folder in another case, told apart", {"music/artist"}, "out", 1, {}, {"music/artist"}},
        {"a folder in another case, ignored", {"music/artist"}, "drive_D/out", 0, artist, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows share a target, so what an earlier row restored has to go before the set of
        // files is compared.
        fs::remove_all(P(row.target));
        std::vector<std::string> args = {"extract", "--to", P(row.target)};
        for (const std::string& pattern : row.patterns)
            args.insert(args.end(), {"--include", pattern});
        args.push_back(P("set"));
        const Outcome run = Kvbackup(args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        // The whole sets are compared, so a file restored without being asked for fails the row
        // just as a missing one does.
        EXPECT_EQ(FilesUnder(P(row.target)), std::set<std::string>(row.restored.begin(), row.restored.end()));
        // Compared inside EXPECT_TRUE so that a failure prints the file's name and not its
        // contents, which are 11 MiB for large.bin.
        for (const std::string& file : row.restored)
            EXPECT_TRUE(TestDir::ReadFile(P(row.target) / file) == TestDir::ReadFile(P("src") / file)) << file;
        for (const std::string& pattern : row.unmatched)
            EXPECT_TRUE(Contains(run.err, "--include '" + pattern + "' matched no file")) << run.err;
        // The check in the other direction: a row in which every pattern matched must not show the
        // message at all.
        EXPECT_EQ(Contains(run.err, "matched no file"), !row.unmatched.empty()) << run.err;
    }

    // list: the medium's letter case rule; text and JSON alike.
    fs::create_directories(P("drive_D/set"));
    // The same volumes are read once from C: and once from D:, so a difference in letter case
    // comes from the drive that holds the medium and not from the set.
    for (const auto& entry : fs::directory_iterator(P("set")))
        fs::copy_file(entry.path(), P("drive_D/set") / entry.path().filename());
    struct ListRow {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    // The JSON row expects the size of the whole file, 11 * 1048576 = 11534336, although each of
    // its two volumes holds only a part of it.
    const ListRow listRows[] = {
        {"text, case told apart",
         {"list", "--include", "music/*", P("set")},
         1,
         {"--include 'music/*' matched no file"},
         {"a.wma", "other.mp3"}},
        {"text, case ignored",
         {"list", "--include", "music/artist", P("drive_D/set")},
         0,
         {"Music\\Artist\\a.wma", "Music\\Artist\\b.WMA"},
         {"other.mp3", "memo.txt", "large.bin", "matched no file"}},
        {"JSON, a file of two volumes",
         {"list", "--json", "--include", "large.bin", P("set")},
         0,
         {"{\"path\":\"large.bin\",\"size\":" + std::to_string(11 * MiB)},
         {"other.mp3", "memo.txt"}},
    };
    for (const ListRow& row : listRows) {
        SCOPED_TRACE(row.name);
        const Outcome run = Kvbackup(row.args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        // Both streams are searched together: the files are looked for in the listing and the
        // complaint about a pattern among the errors, and a row need not say which is which.
        for (const std::string& text : row.shown)
            EXPECT_TRUE(Contains(run.out + run.err, text)) << text << "\n" << run.out << run.err;
        for (const std::string& text : row.notShown)
            EXPECT_FALSE(Contains(run.out + run.err, text)) << text << "\n" << run.out << run.err;
    }
}

namespace {

// Reads list --json on stdin with Python's JSON parser, checks each object's
// fields and its ISO 8601 times against their FILETIME numbers, and prints
// per file: the path's UTF-8 bytes in hex, the size and the pieces.
const char kJsonCheck[] = R"(
import datetime, json, sys
fields = {"path", "size", "pieces", "attributes", "attribute_bits", "created", "created_filetime",
          "modified", "modified_filetime", "accessed", "accessed_filetime"}
for line in sys.stdin:
    o = json.loads(line)
    assert set(o) == fields, sorted(o)
    for name in ("created", "modified", "accessed"):
        ticks = o[name + "_filetime"]
        time = datetime.datetime(1601, 1, 1) + datetime.timedelta(seconds=ticks // 10**7)
        fraction = ticks % 10**7
        iso = time.strftime("%Y-%m-%dT%H:%M:%S") + (".%07d" % fraction if fraction else "") + "Z"
        assert o[name] == iso, (o[name], iso)
    assert o["size"] == sum(p["bytes"] for p in o["pieces"])
    pieces = ",".join("%d:%d:%s" % (p["volume"], p["bytes"], p["crc"]) for p in o["pieces"])
    print(o["path"].encode("utf-8").hex(), o["size"], pieces)
)";

// The program name found in $PATH, or "".
std::string InPath(const std::string& name)
{
    // An unset PATH is read as an empty one, because a std::string must not be made from a null
    // pointer; the loop then finds no folder and the result is "".
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(path, folder, ':');)
        if (!folder.empty() && fs::exists(fs::path(folder) / name))
            return (fs::path(folder) / name).string();
    return "";
}

std::string Hex(const std::string& bytes)
{
    std::string hex;
    char two[3];
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up would be negative where char is signed and print as
        // ffffff81 instead of 81, of which the buffer would keep only "ff".
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    return hex;
}

// The pieces of every file in the volumes of medium as a listing's checker
// prints them: the CRC of each piece checked against the source's bytes.
std::set<std::string> ExpectedListing(const fs::path& medium, const fs::path& src)
{
    struct File {
        std::uint64_t size = 0;
        std::string pieces;
    };
    // Keyed by the path, so the pieces of a file that lies on two volumes come together in one
    // entry, in the order of the volumes.
    std::map<std::string, File> files;
    // Stops at the first number without a volume. The name leaves room for one digit, which is
    // enough for the small sets made here.
    for (int volume = 1; fs::exists(medium / ("BKUP_00" + std::to_string(volume) + ".KVA")); ++volume) {
        const std::string bytes = TestDir::ReadFile(medium / ("BKUP_00" + std::to_string(volume) + ".KVA"));
        // A volume is a header followed by records, each with its data right behind it. The walk
        // ends when fewer bytes than a record are left.
        for (std::size_t at = kHeaderSize; at + kRecordSize <= bytes.size();) {
            FILE_RECORD record;
            // Copied out because a record starts wherever the data before it ended, which need not
            // be an address aligned for its fields.
            std::memcpy(&record, bytes.data() + at, kRecordSize);
            std::string path;
            EXPECT_TRUE(platform::Cp932ToUtf8(stored_path::FieldText(record.szPath, sizeof record.szPath), path));
            std::string hostPath = path;
            // Done after the conversion to UTF-8, where a backslash byte is always a backslash; in
            // code page 932 it can also be the second byte of a character such as 表.
            std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
            // Pieces count from 0, so piece 1 of large.bin starts kPieceSize bytes into the source
            // file.
            const std::string data =
                TestDir::ReadFile(src / hostPath).substr(record.wPiece * std::size_t(kPieceSize), record.dwSize);
            EXPECT_EQ(UpdateCrc32(0, data.data(), data.size()), record.dwCrc) << path;
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08X", record.dwCrc);
            File& file = files[path];
            file.size += record.dwSize;
            // Gives VOLUME:BYTES:CRC for each piece with commas between, exactly as kJsonCheck
            // prints it; a change to one format has to be made in the other.
            file.pieces += (file.pieces.empty() ? "" : ",") + std::to_string(volume) + ":" +
                           std::to_string(record.dwSize) + ":" + crc;
            at += kRecordSize + record.dwSize;
        }
    }
    std::set<std::string> lines;
    for (const auto& [path, file] : files)
        lines.insert(Hex(path) + " " + std::to_string(file.size) + " " + file.pieces);
    return lines;
}

// A set, so the order in which a listing names its files plays no part in the comparisons.
std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

}  // namespace

// list --json read back by a JSON parser: every file once, its pieces with
// their volumes and CRCs, names that need escaping, and a byte that is not
// code page 932 as U+FFFD.
TEST_F(KvbackupOptionsTest, JsonListingReadsBackAsTheSet)
{
    const std::string python = InPath("python3");
    if (python.empty())
        GTEST_SKIP() << "skipped: python3, whose JSON parser reads the listing back, is missing";
    MakeTree(P("src"));
    TestDir::WriteFile(P("src/say \"hi\".txt"), "quoted");
    CreateSet(P("set"));
    const fs::path listing = P("listing.json");
    Outcome run = Kvbackup({"list", "--json", P("set")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    TestDir::WriteFile(listing, run.out);
    // The script goes in as an argument because standard input carries the listing. A failed
    // assertion in it ends Python with a nonzero status, which the next line reports.
    Outcome check = clitest::RunProgram({python, "-c", kJsonCheck}, dir.Root(), ErrorsTo::File, kColumns, listing);
    ASSERT_EQ(check.exitCode, 0) << check.err << run.out;
    EXPECT_EQ(Lines(check.out), ExpectedListing(P("set"), P("src"))) << run.out;
    EXPECT_EQ(Lines(run.out).size(), FilesUnder(P("src")).size()) << "one line per file";

    // Names no file system here would hold: a control character, a quote
    // and a backslash, and a byte that begins no code page 932 character.
    testsupport::VolumeBuilder volume(0, 7, "C:\\Src\\");
    volume.AddPiece("dir\\ctl\x01\x1b\"q.txt", "x");
    // 0x81 is a lead byte in code page 932, but '.' (0x2E) cannot be a second byte. Only the lead
    // may be replaced: the ".txt" behind it has to survive, as the expected path below shows.
    volume.AddPiece("bad\x81.txt", "y");
    TestDir::WriteFile(P("made/BKUP_001.KVA"), volume.Bytes());
    run = Kvbackup({"list", "--json", P("made")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, R"("path":"dir\\ctl\u0001\u001b\"q.txt")")) << run.out;
    TestDir::WriteFile(listing, run.out);
    check = clitest::RunProgram({python, "-c", kJsonCheck}, dir.Root(), ErrorsTo::File, kColumns, listing);
    ASSERT_EQ(check.exitCode, 0) << check.err << run.out;
    // " 1 1:1:" stands for a size of 1 and one piece on volume 1 with 1 byte; the CRC that would
    // follow is left off.
    const std::set<std::string> paths = {Hex("dir\\ctl\x01\x1b\"q.txt") + " 1 1:1:",
                                         Hex("bad\xEF\xBF\xBD.txt") + " 1 1:1:"};
    std::set<std::string> shown;
    // Cuts the eight hex digits of the CRC from the end of each line, since only the names matter
    // here.
    for (const std::string& line : Lines(check.out))
        shown.insert(line.substr(0, line.size() - 8));
    EXPECT_EQ(shown, paths);
}

// --version, each command's --help, and usage errors that name what is at
// fault.
TEST_F(KvbackupOptionsTest, VersionHelpAndUsageErrors)
{
    fs::create_directories(P("src"));
    fs::create_directories(P("medium"));
    const std::string src = P("src").string(), medium = P("medium").string();
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string out;  // what stdout begins with
        std::string err;  // what stderr holds
    };
    // Exit code 2 means that the command line itself is wrong, 1 that a well-formed command could
    // not do its work, such as mounting on a folder that does not exist.
    const Row rows[] = {
        {{"--version"}, 0, std::string("kvbackup ") + KV_VERSION + "\n", ""},
        {{"create", "--help"}, 0, "kvbackup create [--volume-size BYTES]", ""},
        {{"list", "--help"}, 0, "kvbackup list [--json] [--include PATTERN]", ""},
        {{"verify", "-h"}, 0, "kvbackup verify ", ""},
        {{"extract", "--help"}, 0, "kvbackup extract [--recorded-places] [--include PATTERN]", ""},
        {{"extract", "--foo", "--to", "out", medium}, 2, "", "kvbackup: extract: unknown option '--foo'"},
        {{"extract", medium, "--to"}, 2, "", "kvbackup: extract: missing value for --to"},
        {{"extract", medium}, 2, "", "kvbackup: extract: missing --to TARGET_DIR"},
        {{"list", "--include"}, 2, "", "kvbackup: list: missing value for --include"},
        {{"list"}, 2, "", "kvbackup: list: missing MEDIUM_DIR"},
        {{"verify", "--json", medium}, 2, "", "kvbackup: verify: unknown option '--json'"},
        {{"create", "--volume-size", "12MB", src, medium}, 2, "", "kvbackup: create: --volume-size needs a number"},
        {{"create", src}, 2, "", "kvbackup: create: missing MEDIUM_DIR"},
        {{"create", src, medium, "extra"}, 2, "", "kvbackup: create: unexpected argument 'extra'"},
        {{"frobnicate"}, 2, "", "kvbackup: unknown command 'frobnicate'"},
        {{"mount", "--help"}, 0, "kvbackup mount [--include PATTERN]... [--background] MEDIUM_DIR... MOUNTPOINT", ""},
        {{"mount", medium}, 2, "", "kvbackup: mount: missing MOUNTPOINT"},
        {{"mount", medium, src + "/none"}, 1, "", src + "/none: no such folder"},
        {{"mount", medium, src}, 1, "", "no backup volumes in the folders given"},
        {{"umount"}, 2, "", "kvbackup: umount: missing MOUNTPOINT"},
        {{"umount", src}, 1, "", src + ": no backup set is mounted there"},
    };
    for (const Row& row : rows) {
        // The second argument is added only where there is one: rows such as --version have a
        // single word.
        SCOPED_TRACE(row.args.front() + (row.args.size() > 1 ? " " + row.args[1] : ""));
        const Outcome run = Kvbackup(row.args);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_TRUE(run.out.starts_with(row.out)) << run.out;
        // Help and version go to stdout with nothing on stderr, and failures the other way round,
        // so a script that reads stdout never takes an error for a result.
        if (row.exitCode == 0) {
            EXPECT_TRUE(run.err.empty()) << run.err;
            EXPECT_FALSE(run.out.empty());
        } else {
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_TRUE(Contains(run.err, row.err)) << run.err;
        }
    }
    // Several of the refused create commands name this folder as their medium; none of them may
    // have written to it before the mistake was noticed.
    EXPECT_TRUE(fs::is_empty(P("medium")));
}
