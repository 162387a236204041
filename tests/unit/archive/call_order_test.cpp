// Calls out of order: made from inside a sink call while a volume is
// written, verified or read, or made after the set they would go on with has
// ended. Each is refused (kCallOutOfOrder or false), and the run it broke
// into goes on as if it had not been made.
#include "archive_fixture.h"

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "archive/backup_list.h"
#include "archive/verify_pass.h"
#include "support/volume_builder.h"

#include <functional>
#include <vector>

using testsupport::RecordingSink;
using testsupport::SinkCall;
using testsupport::VolumeBuilder;

namespace {

// Makes calls on the archive, or on its parts alone, at moments when they may be out of order, and
// checks both the answer and that a refused call left no trace. For a call from inside a run,
// ExpectRefused makes the run twice on fresh subjects, once undisturbed and once broken into, and
// compares the two. For a call between runs, Take brings an archive into a state step by step and
// Try makes the call there. The list is also asked alone in each of its states. Volume 1, written
// by the constructor, is the input of the verify and read runs; the write runs use other volumes.
constexpr std::uint32_t MiB = 1048576;
constexpr const char* kData = "C:\\Data\\";
constexpr const char* kNew = "C:\\New\\";
// Where a call that was taken would have left something.
constexpr const char* kOther = "C:\\Other\\";

// The operation a call breaks into.
enum class Operation { Write, Verify, Read };

// The archive's parts, used without the archive that composes them.
struct Parts {
    // The order of the members matters: they are constructed as declared, and the writer is built
    // from the list and the verify pass, which therefore come before it.
    CBackupList list;
    CVerifyPass verifyPass;
    CArchiveWriter writer{list, verifyPass};
    CArchiveReader reader;
};

// A call made on a subject (the archive, or its parts alone) from inside a
// run of an operation, at the first sink call named by during.
template <typename Subject>
struct BreakIn {
    const char* name;
    Operation run;
    // The op of a sink call as RecordingSink records it, such as "BeginFile". A name that the run
    // does not report fails the test, as the call is then not made.
    const char* during;
    std::function<bool(Subject&)> call;  // true when the call was taken
};

bool Taken(HRESULT hr)
{
    // A failure other than kCallOutOfOrder counts as taken and fails the test as well, so a call
    // that got past the order check and failed later is not mistaken for a refusal.
    EXPECT_TRUE(hr == kCallOutOfOrder || hr >= 0) << "a call in order fails only for its own reasons: " << hr;
    return hr != kCallOutOfOrder;
}

// Every argument of every sink call, in order.
std::vector<std::string> Described(const RecordingSink& sink)
{
    // One string for each call, with op, n, path and bytes parted by spaces, so that two logs
    // compare with one EXPECT_EQ and a difference can be read in its message.
    std::vector<std::string> calls;
    for (const SinkCall& c : sink.calls)
        calls.push_back(c.op + " " + std::to_string(c.n) + " " + c.path + " " + std::to_string(c.bytes));
    return calls;
}

}  // namespace

class CallOrderTest : public ArchiveTest {
protected:
    CallOrderTest()
    {
        // Some cases break in at FileProgress, so a run over these files has to report progress.
        // The size, 2097157 bytes, is no multiple of 1 MiB and leaves a tail of 5 bytes.
        Make("C:\\Data\\a.bin", Pattern(2 * MiB + 5));
        Make("C:\\Data\\b.txt", "b");
        std::filesystem::create_directories(Host("C:\\vol\\"));
        CBackupArchive archive;
        List(archive);
        // It has to be kLastVolume, because the verify and read runs take volume 1 for the whole
        // set.
        EXPECT_EQ(archive.WriteVolume(VolumePath(1), kData, nullptr), kLastVolume);
    }

    // Serves the archive and the list alone, which both have AddFile. A refused file fails the
    // test, so the subject must be open for files when this is called.
    template <typename Subject>
    static void List(Subject& subject)
    {
        for (const char* name : {"a.bin", "b.txt"})
            EXPECT_TRUE(subject.AddFile(std::string(kData) + name));
    }

    // Volume 1 holds the set of a.bin and b.txt; runs write volume 2 and
    // restore under C:\New\.
    HRESULT RunOn(CBackupArchive& archive, Operation run, IArchiveSink* sink)
    {
        // Emptied before each run, so that Left() sees only what this run restored and the second
        // run of ExpectRefused does not meet the files of the first.
        std::filesystem::remove_all(Host(kNew));
        if (run == Operation::Write) {
            // A volume file is only ever made new.
            std::filesystem::remove(Host(VolumePath(2)));
            // The run lists its own files, so a write run needs a subject whose list is still
            // empty; otherwise the volume would hold more than the two files.
            List(archive);
            return archive.WriteVolume(VolumePath(2), kData, sink);
        }
        return run == Operation::Verify ? archive.VerifyVolume(VolumePath(1), kData, sink)
                                        : archive.ReadVolume(VolumePath(1), kNew, sink);
    }
    // The same operations with the same paths, made on the parts directly. ExpectRefused picks
    // between the two functions by the type of its subject.
    HRESULT RunOn(Parts& parts, Operation run, IArchiveSink* sink)
    {
        std::filesystem::remove_all(Host(kNew));
        if (run == Operation::Write) {
            std::filesystem::remove(Host(VolumePath(2)));
            List(parts.list);
            return parts.writer.WriteVolume(VolumePath(2), kData, sink);
        }
        return run == Operation::Verify ? parts.verifyPass.Verify(VolumePath(1), kData, sink)
                                        : parts.reader.ReadVolume(VolumePath(1), kNew, sink);
    }

    // What a run left on the disk.
    std::string Left(Operation run) const
    {
        // Without the header, so two runs have to agree in their records but not in their headers.
        if (run == Operation::Write)
            return Read(VolumePath(2)).substr(sizeof(VOLUME_HEADER));
        // A verify run gives an empty string, so for it the comparison in ExpectRefused rests on
        // the result and the sink calls.
        return run == Operation::Read ? Read("C:\\New\\a.bin") + Read("C:\\New\\b.txt") : std::string();
    }

    // The calls that bring an archive into a state between calls.
    enum class Step {
        WriteFirstOfTwo,
        WriteWholeSet,
        WriteStopped,
        ReadFirstOfTwo,
        ResetList,
        ListFiles,
        AbandonReading
    };
    // Each step checks its own result, so a state that was not reached shows up here and not only
    // as a wrong answer to the attempt that follows.
    void Take(Step step, CBackupArchive& archive)
    {
        RecordingSink sink;
        // Removed for every step, since volume 2 of an earlier case would be in the way of a new
        // one. Steps that write nothing do not need it.
        std::filesystem::remove(Host(VolumePath(2)));
        switch (step) {
        case Step::WriteFirstOfTwo:
            List(archive);
            // The sink's answers have to split the two files over two volumes. The result is then
            // kMoreVolumes, and the set stays under way after the call.
            sink.answer = testsupport::PiecesPerVolume(1);
            EXPECT_EQ(archive.WriteVolume(VolumePath(2), kData, &sink), kMoreVolumes);
            break;
        case Step::WriteWholeSet:
            List(archive);
            EXPECT_EQ(archive.WriteVolume(VolumePath(2), kData, &sink), kLastVolume);
            break;
        case Step::WriteStopped:
            List(archive);
            // Stops at the first FileDone, so the set ends without its last volume ever being
            // written.
            sink.answer = [](const SinkCall& c) { return c.op == "FileDone" ? SinkAnswer::Stop : SinkAnswer::Go; };
            EXPECT_EQ(archive.WriteVolume(VolumePath(2), kData, &sink), kStopped);
            break;
        case Step::ReadFirstOfTwo: {
            // Volume number 0 of set 9, marked as continued. The one piece in it is whole, but the
            // mark makes the reader expect another volume, hence kMoreVolumes and a reading that
            // is still under way.
            VolumeBuilder first(0, 9, kData, true);
            first.AddPiece("a.txt", "a");
            Make("C:\\vol\\set2.KVA", first.Bytes());
            EXPECT_EQ(archive.ReadVolume("C:\\vol\\set2.KVA", kNew, &sink), kMoreVolumes);
            break;
        }
        case Step::ResetList:
            EXPECT_TRUE(archive.Reset());
            break;
        case Step::ListFiles:
            List(archive);
            break;
        // Taken here, between two volumes, although the same call is refused from inside a sink
        // call of a read run.
        case Step::AbandonReading:
            EXPECT_TRUE(archive.AbandonRestoredFile());
            break;
        }
    }

    // A call made between calls; true when it was taken.
    enum class Attempt { WriteNext, AddAFile, ResetTheList, PlaceUnderBase };
    bool Try(Attempt attempt, CBackupArchive& archive)
    {
        // Counted before the call, so that AddAFile can tell a refused file, which leaves the
        // count as it was, from a taken one, which raises it by one.
        const std::uint32_t entries = archive.GetEntryCount();
        if (attempt == Attempt::ResetTheList)
            return archive.Reset();
        if (attempt == Attempt::PlaceUnderBase)
            return archive.SetAbsolutePathsUnderBase(true);
        if (attempt == Attempt::AddAFile) {
            const bool taken = archive.AddFile("C:\\Data\\b.txt");
            EXPECT_EQ(archive.GetEntryCount(), taken ? entries + 1 : entries);
            return taken;
        }
        // Volume 3 is written by no step, so if the file exists afterwards this call made it. The
        // caller removes it before each case.
        const bool taken = Taken(archive.WriteVolume(VolumePath(3), kData, nullptr));
        EXPECT_EQ(std::filesystem::exists(Host(VolumePath(3))), taken);
        // A refusal has to leave an error text, and a taken call has to leave none.
        EXPECT_EQ(archive.GetErrorText().empty(), taken);
        if (taken) {
            // Volumes are numbered from 0. After WriteFirstOfTwo and a reset, going on with the
            // old set would give 1 here.
            EXPECT_EQ(HeaderOf(VolumePath(3)).wVolume, 0) << "a new set begins";
        }
        return taken;
    }

    // Makes the call of c and checks that it is refused and that the run it
    // broke into is the run made without it.
    template <typename Subject>
    void ExpectRefused(const BreakIn<Subject>& c)
    {
        SCOPED_TRACE(c.name);
        const Operation run = c.run;
        // Cleared for each case, so that the last check below speaks of this case's call alone.
        std::filesystem::remove_all(Host(kOther));
        // The undisturbed run comes first and sets the measure: its result, its sink calls and
        // what it left on the disk.
        Subject clean;
        RecordingSink cleanSink;
        const HRESULT cleanResult = RunOn(clean, run, &cleanSink);
        // Read now, because the second run deletes these files before it writes its own.
        const std::string cleanLeft = Left(run);

        // A new subject, since the first one has its set behind it and would refuse to list files
        // for another.
        Subject subject;
        RecordingSink sink;
        bool made = false;
        sink.answer = [&](const SinkCall& call) {
            // Only the first sink call of that name is used; a later one, such as that for b.txt,
            // passes without a second attempt.
            if (!made && call.op == c.during) {
                made = true;
                EXPECT_FALSE(c.call(subject));
            }
            // The run is told to go on whatever the call did, so a difference from the clean run
            // comes from the call and not from the sink's answer.
            return SinkAnswer::Go;
        };
        EXPECT_EQ(RunOn(subject, run, &sink), cleanResult);
        // Without this, a case whose sink call never comes would pass without having tested
        // anything.
        EXPECT_TRUE(made);
        EXPECT_EQ(Described(sink), Described(cleanSink));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on a mismatch,
        // more than 2 MiB each.
        EXPECT_TRUE(Left(run) == cleanLeft);
        EXPECT_FALSE(std::filesystem::exists(Host(kOther)));
    }
};

TEST_F(CallOrderTest, TheArchiveTakesNoCallWhileAVolumeIsWrittenVerifiedOrRead)
{
    // The calls made from inside pass no sink, so the log that is compared holds only what the
    // outer run reported.
    const auto write = [](CBackupArchive& a) {
        return Taken(a.WriteVolume("C:\\Other\\BKUP_001.KVA", kData, nullptr));
    };
    const auto verifyOther = [](CBackupArchive& a) { return Taken(a.VerifyVolume(VolumePath(1), kOther, nullptr)); };
    const auto read = [](CBackupArchive& a) { return Taken(a.ReadVolume(VolumePath(1), kOther, nullptr)); };
    // FileVerified also comes up in write runs: WriteVolume checks the volume it has written
    // before it returns. The archive therefore has to refuse calls until that pass is over, not
    // just until the last byte is written.
    const BreakIn<CBackupArchive> cases[] = {
        {"reading while a volume is written", Operation::Write, "BeginFile", read},
        {"verifying the volume before it is written", Operation::Write, "FileDone",
         [](CBackupArchive& a) { return Taken(a.VerifyVolume(VolumePath(2), kData, nullptr)); }},
        {"writing while a volume is written", Operation::Write, "FileProgress", write},
        {"resetting the list while its volume is written", Operation::Write, "FileDone",
         [](CBackupArchive& a) { return a.Reset(); }},
        {"adding a file while a volume is written", Operation::Write, "BeginFile",
         [](CBackupArchive& a) { return a.AddFile("C:\\Data\\b.txt"); }},
        {"resetting the list during the verify pass", Operation::Write, "FileVerified",
         [](CBackupArchive& a) { return a.Reset(); }},
        {"reading during the verify pass", Operation::Write, "FileVerified", read},
        {"verifying during a verify pass", Operation::Verify, "FileVerified", verifyOther},
        {"reading during a verify pass", Operation::Verify, "FileVerified", read},
        {"writing during a restore", Operation::Read, "BeginFile", write},
        {"reading during a restore", Operation::Read, "FileProgress", read},
        {"abandoning the file being restored", Operation::Read, "FileProgress",
         [](CBackupArchive& a) { return a.AbandonRestoredFile(); }},
        {"placing absolute paths elsewhere during a restore", Operation::Read, "BeginFile",
         [](CBackupArchive& a) { return a.SetAbsolutePathsUnderBase(true); }},
        {"adding files during a restore", Operation::Read, "FileDone",
         [](CBackupArchive& a) {
             std::vector<std::string> leftOut;
             return a.AddFiles({"C:\\Data\\b.txt"}, leftOut);
         }},
    };
    for (const BreakIn<CBackupArchive>& c : cases)
        ExpectRefused(c);
}

// The parts used alone: each refuses what its own state does not allow.
TEST_F(CallOrderTest, EachPartChecksItsOwnState)
{
    // No archive stands in front of these calls, so the refusal has to come from the part itself.
    // The writer has to count as busy during its verify pass too, although another part does the
    // work then.
    const BreakIn<Parts> cases[] = {
        {"the writer while it writes", Operation::Write, "BeginFile",
         [](Parts& p) { return Taken(p.writer.WriteVolume("C:\\Other\\BKUP_001.KVA", kData, nullptr)); }},
        {"the writer while it verifies", Operation::Write, "FileVerified",
         [](Parts& p) { return Taken(p.writer.WriteVolume("C:\\Other\\BKUP_001.KVA", kData, nullptr)); }},
        {"the list's reset while it is written", Operation::Write, "FileDone", [](Parts& p) { return p.list.Reset(); }},
        {"the list's files while it is written", Operation::Write, "FileProgress",
         [](Parts& p) { return p.list.AddFile("C:\\Data\\b.txt"); }},
        {"the verify pass while it verifies", Operation::Verify, "FileVerified",
         [](Parts& p) { return Taken(p.verifyPass.Verify(VolumePath(1), kOther, nullptr)); }},
        {"the reader while it reads", Operation::Read, "BeginFile",
         [](Parts& p) { return Taken(p.reader.ReadVolume(VolumePath(1), kOther, nullptr)); }},
        {"the reader's file abandoned while it is written", Operation::Read, "FileProgress",
         [](Parts& p) { return p.reader.AbandonRestoredFile(); }},
        {"the reader's places changed while it reads", Operation::Read, "FileDone",
         [](Parts& p) { return p.reader.SetAbsolutePathsUnderBase(true); }},
    };
    for (const BreakIn<Parts>& c : cases)
        ExpectRefused(c);
}

// Between calls: a set goes on only from where it is, and a list changes
// only while no set of it is under way.
TEST_F(CallOrderTest, ASetGoesOnlyForward)
{
    using enum Step;
    using enum Attempt;
    struct Case {
        const char* name;
        // Taken in this order on one new archive, so a step has to be allowed in the state the
        // step before it left.
        std::vector<Step> before;
        Attempt attempt;
        bool taken;
    };
    // A reset is the way out of a set, whether it is under way or over. It also empties the list,
    // so the case that writes after a reset has to list the files again: WriteFirstOfTwo,
    // ResetList and ListFiles, then WriteNext begins a new set.
    const Case cases[] = {
        {"a volume after the set's last one", {WriteWholeSet}, WriteNext, false},
        {"a volume after a stopped one", {WriteStopped}, WriteNext, false},
        {"a file between two volumes", {WriteFirstOfTwo}, AddAFile, false},
        {"a file after the set's last volume", {WriteWholeSet}, AddAFile, false},
        {"a reset between two volumes", {WriteFirstOfTwo}, ResetTheList, true},
        {"a volume after a reset between two volumes", {WriteFirstOfTwo, ResetList, ListFiles}, WriteNext, true},
        {"a file after a reset that ended a set", {WriteWholeSet, ResetList}, AddAFile, true},
        {"absolute paths placed otherwise between two volumes read", {ReadFirstOfTwo}, PlaceUnderBase, false},
        {"absolute paths placed otherwise once the reading is abandoned",
         {ReadFirstOfTwo, AbandonReading},
         PlaceUnderBase,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Try takes the existence of this file as the sign of a taken write, so one left by the
        // case before would make a refusal look wrong.
        std::filesystem::remove(Host(VolumePath(3)));
        CBackupArchive archive;
        for (Step step : c.before)
            Take(step, archive);
        EXPECT_EQ(Try(c.attempt, archive), c.taken);
    }
}

// The list alone, in each of its states: which of its calls it takes.
TEST_F(CallOrderTest, TheListTakesEachCallOnlyInItsStates)
{
    struct Case {
        const char* state;
        // Brings the list into the state and calls inState there.
        std::function<void(CBackupList&, const std::function<void()>& inState)> reach;
        bool addFile;
        bool reset;
        bool beginVolume;
    };
    // Declared before the cases because a lambda among them holds a reference to it.
    std::vector<std::string> leftOut;
    // The states follow from two calls. BeginVolume closes the list to everything; EndVolume(true)
    // leaves it waiting for the next volume, where a reset is allowed but a new file is not;
    // EndVolume(false) ends the set, after which only a reset is taken.
    const Case cases[] = {
        {"open", [](CBackupList&, const std::function<void()>& inState) { inState(); }, true, true, true},
        {"adding files",
         [&](CBackupList& list, const std::function<void()>& inState) {
             // inState runs inside the naming callback, while AddFiles has not yet returned. The
             // callback names no file, so the count stays at 1, and AddFiles itself still has to
             // succeed after the refused calls.
             EXPECT_TRUE(list.AddFiles([&](const std::function<void(const std::string&)>&) { inState(); }, leftOut));
         },
         false, false, false},
        {"writing a volume",
         [](CBackupList& list, const std::function<void()>& inState) {
             // The volume is not ended here, so the list is still in the writing state when
             // inState asks it.
             list.BeginVolume();
             inState();
         },
         false, false, false},
        {"between two volumes",
         [](CBackupList& list, const std::function<void()>& inState) {
             list.BeginVolume();
             list.EndVolume(true);
             inState();
         },
         false, true, true},
        {"after the set",
         [](CBackupList& list, const std::function<void()>& inState) {
             list.BeginVolume();
             list.EndVolume(false);
             inState();
         },
         false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // AddFile and Reset are tried on lists of their own, each brought into the state afresh,
        // because a call that is taken could change the answer to the next one.
        CBackupList added;
        EXPECT_TRUE(added.AddFile("C:\\Data\\a.bin"));
        c.reach(added, [&] {
            EXPECT_EQ(added.AddFile("C:\\Data\\b.txt"), c.addFile);
            // The list came with a.bin, so a taken b.txt makes 2 entries and a refused one leaves
            // 1.
            EXPECT_EQ(added.GetEntryCount(), c.addFile ? 2u : 1u);
            // This can follow AddFile on the same list: a taken file leaves the list open, and a
            // refused one leaves its state as it was.
            EXPECT_EQ(added.MayBeginVolume(), c.beginVolume);
        });
        CBackupList reset;
        EXPECT_TRUE(reset.AddFile("C:\\Data\\a.bin"));
        c.reach(reset, [&] {
            EXPECT_EQ(reset.Reset(), c.reset);
            // The count shows that the answer is true to what happened: a taken reset drops a.bin
            // and leaves 0, a refused one keeps it.
            EXPECT_EQ(reset.GetEntryCount(), c.reset ? 0u : 1u);
        });
    }
}
