// The backup destination page (dialog 109): the checks of the chosen drive
// on Next, in their order - a medium, writable, old volumes removed with the
// user's consent, room for the required size and the free margin - the size
// of the drive's media against the largest piece, and Cancel.
#include "app/kv_backup_wiz.h"
#include "support/drive_controls.h"
#include "support/drive_set.h"
#include "support/expected_texts.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"

#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace guitest;
namespace fs = std::filesystem;

namespace {

// The room check passes at this size plus the margin for the kind of drive: 1574912 + 5242880 =
// 6817792 bytes on a removable medium, 1574912 + 52428800 = 54003712 on a fixed disk. The margins
// are 64-bit, so the sums are too.
constexpr DWORD kRequired = 1574912;
constexpr std::uint64_t kRemovableMargin = 5242880;
constexpr std::uint64_t kFixedMargin = 52428800;
const QString kPageButtons = QStringLiteral("Back:on Next:on Finish:hidden Cancel:on");

// Files in a drive's root: "BKUP_001.KVA" (10 bytes), "BKUP_002.KVA=1000"
// (that many bytes), "BKUP_003.KVA:ro" (read-only), "BKUP_X.KVA/" (a folder).
void MakeFiles(const fs::path& root, const QString& files)
{
    // Skipping empty parts makes an empty string mean no files at all, which also leaves the
    // missing folder of a drive without a medium missing.
    for (QString file : files.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (file.endsWith(QLatin1Char('/'))) {
            fs::create_directories(root / file.chopped(1).toStdString());
            continue;
        }
        // The suffix comes off before the size is parsed, so that only digits are left after the
        // equals sign in a name such as "BKUP_002.KVA=1000:ro".
        const bool readOnly = file.endsWith(QLatin1String(":ro"));
        if (readOnly)
            file.chop(3);
        std::size_t size = 10;
        if (const qsizetype equals = file.indexOf(QLatin1Char('=')); equals >= 0) {
            size = file.mid(equals + 1).toULongLong();
            file.truncate(equals);
        }
        const fs::path path = root / file.toStdString();
        testsupport::TestDir::WriteFile(path, std::string(size, 'v'));
        // Write permission is taken away only after the content is written, as the file could not
        // be opened for writing otherwise.
        if (readOnly)
            fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
    }
}

// The root's entries in the same notation, sorted; "(no medium)" when the
// drive's folder does not exist.
QString Files(const fs::path& root)
{
    // Without this test the directory_iterator below would throw for a folder that does not exist.
    if (!fs::exists(root))
        return QStringLiteral("(no medium)");
    QStringList files;
    // Sizes are not listed: a file made as "BKUP_001.KVA=1000" comes back as "BKUP_001.KVA", so
    // the expected lists leave the size out.
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        QString name = QString::fromStdString(entry.path().filename().string());
        if (entry.is_directory())
            name += QLatin1Char('/');
        else if ((entry.status().permissions() & fs::perms::owner_write) == fs::perms::none)
            name += QStringLiteral(":ro");
        files << name;
    }
    // A directory is iterated in no particular order. The sort is case-sensitive, so expected
    // lists put capitals first, as in "XBKUP_001.KVA notes.txt".
    std::sort(files.begin(), files.end());
    return files.join(QLatin1Char(' '));
}

// The next page is looked up in the sheet's own order, so the tests fix no page number after 109
// or 114. The last page of the order gives -1.
int PageAfter(const CKvBackupWiz& sheet, int page)
{
    const std::vector<int>& order = sheet.GetPageOrder();
    const auto it = std::find(order.begin(), order.end(), page);
    return it + 1 < order.end() ? *(it + 1) : -1;
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with _data first to
// fill its rows. Every row builds its own drives and sheet, so no row depends on another.
class BackupFileOpenPageTest : public QObject {
    Q_OBJECT

private slots:
    void checksTheDriveInOrder_data();
    void checksTheDriveInOrder();
    void warnsOfMediaTooSmallForTheLargestPiece_data();
    void warnsOfMediaTooSmallForTheLargestPiece();
    void cancelAsks();
};

void BackupFileOpenPageTest::checksTheDriveInOrder_data()
{
    QTest::addColumn<QString>("drive");  // E:, chosen on the page; C: is a fixed disk beside it
    QTest::addColumn<QString>("before");
    // Only the questions have an answer here. A warning appears in the boxes column alone, so a
    // row can list more boxes than answers.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("goesOn");
    // What the checks leave on E:, without the volume that the run writes afterwards; the test
    // adds that one itself.
    QTest::addColumn<QString>("after");

    const QString removableRoom = QString::number(kRequired + kRemovableMargin);
    const QString removableShort = QString::number(kRequired + kRemovableMargin - 1);
    const QString fixedRoom = QString::number(kRequired + kFixedMargin);
    const QString fixedShort = QString::number(kRequired + kFixedMargin - 1);
    const QString old = QuestionBoxText(kText222);

    QTest::newRow("no medium") << "removable:nomedium" << "" << QStringList{} << QStringList{WarningBoxText(kText233)}
                               << false << "(no medium)";
    QTest::newRow("write-protected") << "removable:readonly" << "" << QStringList{}
                                     << QStringList{WarningBoxText(kText225)} << false << "";
    // Only the write-protection warning comes, with no question 222 before it: the user is not
    // asked to give up volumes that could not be deleted anyway.
    QTest::newRow("write-protected, old volumes not asked about")
        << "removable:readonly" << "BKUP_001.KVA" << QStringList{} << QStringList{WarningBoxText(kText225)} << false
        << "BKUP_001.KVA";
    // The read-only volume has to go as well, so Yes must not stop at that attribute.
    QTest::newRow("old volumes deleted") << "removable" << "BKUP_001.KVA BKUP_002.KVA:ro" << QStringList{"はい(Y)"}
                                         << QStringList{old} << true << "";
    QTest::newRow("old volumes kept") << "removable" << "BKUP_001.KVA BKUP_002.KVA:ro" << QStringList{"いいえ(N)"}
                                      << QStringList{old} << false << "BKUP_001.KVA BKUP_002.KVA:ro";
    // The lower-case bkup_003.kva counts as a volume and is deleted. The other three differ in
    // extension, prefix or both, and must survive the Yes.
    QTest::newRow("only volume names are old volumes")
        << "removable" << "bkup_003.kva BKUP_001.TXT XBKUP_001.KVA notes.txt" << QStringList{"はい(Y)"}
        << QStringList{old} << true << "BKUP_001.TXT XBKUP_001.KVA notes.txt";
    // A leftover BKUP_000.KVA is removed without a question, so it must not be counted among the
    // old volumes.
    QTest::newRow("probe file of an earlier try") << "removable" << "BKUP_000.KVA" << QStringList{} << QStringList{}
                                                  << true << "";
    QTest::newRow("folder named like a volume") << "removable" << "BKUP_X.KVA/" << QStringList{} << QStringList{}
                                                << true << "BKUP_X.KVA/";
    QTest::newRow("removable, exactly enough room") << "removable:" + removableRoom << "" << QStringList{}
                                                    << QStringList{} << true << "";
    QTest::newRow("removable, one byte short") << "removable:" + removableShort << "" << QStringList{}
                                               << QStringList{WarningBoxText(kText234)} << false << "";
    QTest::newRow("fixed, exactly enough room") << "fixed:" + fixedRoom << "" << QStringList{} << QStringList{}
                                                << true << "";
    QTest::newRow("fixed, one byte short") << "fixed:" + fixedShort << "" << QStringList{}
                                           << QStringList{WarningBoxText(kText234)} << false << "";
    // The old volumes go before the free space is measured.
    QTest::newRow("room made by deleting old volumes")
        << "removable:" + removableRoom << "BKUP_001.KVA=1000" << QStringList{"はい(Y)"} << QStringList{old} << true
        << "";
    // The drive is 1000 bytes short here, yet no warning 234 follows the question: No ends the
    // checks at once.
    QTest::newRow("old volumes kept on a full drive")
        << "removable:" + removableRoom << "BKUP_001.KVA=1000" << QStringList{"いいえ(N)"} << QStringList{old}
        << false << "BKUP_001.KVA";
    // Deleting frees the 1000 bytes, but the medium holds 6817791 and 6817792 are needed. The
    // question therefore comes first and the warning second, and the deleted volume is not brought
    // back.
    QTest::newRow("still short after deleting")
        << "removable:" + removableShort << "BKUP_001.KVA=1000" << QStringList{"はい(Y)"}
        << QStringList{old, WarningBoxText(kText234)} << false << "";
}

void BackupFileOpenPageTest::checksTheDriveInOrder()
{
    QFETCH(QString, drive);
    QFETCH(QString, before);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);
    QFETCH(bool, goesOn);
    QFETCH(QString, after);
    testsupport::TestDir dir;
    DeclareDrives(dir, "C:fixed E:" + drive);
    const fs::path root = DriveFolder(dir, 'E');
    MakeFiles(root, before);
    MessageBoxes seen;
    // The answers are queued before Next is clicked, because the boxes come up and are answered
    // during the click.
    for (const QString& answer : answers)
        seen.Answer(answer);
    CKvBackupWiz sheet(QString{});
    // The sheet is opened directly on page 109, so the test sets the size the page measures
    // against.
    sheet.SetRequiredSize(kRequired);
    StartOn(sheet, 109);
    QVERIFY(ChooseDrive(*sheet.currentPage(), "E:"));
    QCOMPARE(ButtonStates(sheet), kPageButtons);

    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(seen.AllAnswered());
    QCOMPARE(seen.Descriptions(), boxes.join(QLatin1Char('\n')));
    QCOMPARE(sheet.currentId(), goesOn ? PageAfter(sheet, 109) : 109);
    if (goesOn) {
        // The backup run that follows writes the first volume of the new
        // set (of an empty list here) beside what was kept.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter(sheet, 114), kRunTimeoutMs);
        std::uint32_t setId = 0;
        QCOMPARE(CBackupArchive::ReadSetId("E:\\BKUP_001.KVA", setId), kLastVolume);
        // The set id ties the file to this run, so a file left from before could not pass for the
        // new volume.
        QCOMPARE(setId, sheet.GetArchive().GetSetId());
        // The list is sorted again to match Files: "BKUP_X.KVA/" becomes "BKUP_001.KVA
        // BKUP_X.KVA/".
        QStringList files = after.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        files << QStringLiteral("BKUP_001.KVA");
        std::sort(files.begin(), files.end());
        after = files.join(QLatin1Char(' '));
    }
    QCOMPARE(Files(root), after);
    // This holds for every row: the sheet keeps the chosen drive even when the page refuses it.
    QCOMPARE(QString::fromStdString(sheet.GetDriveRoot()), QStringLiteral("E:\\"));
    // Rows without a box are left out, as front() needs a list that is not empty.
    if (!seen.Seen().isEmpty())
        QVERIFY(seen.Seen().front().owned);
}

void BackupFileOpenPageTest::warnsOfMediaTooSmallForTheLargestPiece_data()
{
    QTest::addColumn<quint64>("musicFile");  // the size of the one music file of the list
    QTest::addColumn<quint64>("capacity");   // of the removable medium in E:
    QTest::addColumn<bool>("rightsOnly");
    QTest::addColumn<QStringList>("boxes");

    constexpr quint64 MiB = 1048576;
    // Bytes a piece takes beyond its file data. In the first row 5242880 + 3145728 + 304 = 8388912
    // bytes, just over 8 MiB, which message 240 rounds up to 9. A medium of exactly that size is
    // refused; one byte more passes.
    constexpr quint64 record = 304;
    QTest::newRow("margin and piece fill the medium exactly")
        << 3 * MiB << kRemovableMargin + 3 * MiB + record << false << QStringList{WarningBoxText(Text240(9))};
    QTest::newRow("one byte more") << 3 * MiB << kRemovableMargin + 3 * MiB + record + 1 << false << QStringList{};
    // A piece carries at most 10 MiB of a file, so 12 MiB of music count as 10: 5 + 10 MiB and 304
    // bytes are rounded up to 16.
    QTest::newRow("a file larger than a piece needs a piece")
        << 12 * MiB << kRemovableMargin + 10 * MiB + record << false << QStringList{WarningBoxText(Text240(16))};
    // With the music file counted, this medium would be 304 bytes too small. Without it the
    // largest file is the 2000-byte database, which fits easily.
    QTest::newRow("rights only: the music files do not count")
        << 3 * MiB << kRemovableMargin + 3 * MiB << true << QStringList{};
}

// The largest piece of the backup chosen, with the margin, must fit on an
// empty medium of the drive; else the run would ask for media without end.
void BackupFileOpenPageTest::warnsOfMediaTooSmallForTheLargestPiece()
{
    QFETCH(quint64, musicFile);
    QFETCH(quint64, capacity);
    QFETCH(bool, rightsOnly);
    QFETCH(QStringList, boxes);
    testsupport::TestDir dir;
    DeclareDrives(dir, QStringLiteral("C:fixed E:removable:%1").arg(capacity));
    const fs::path c = DriveFolder(dir, 'C');
    testsupport::TestDir::WriteFile(c / "dexright.dbk", std::string(1000, 'r'));
    testsupport::TestDir::WriteFile(c / "VtData.mdb", std::string(2000, 'd'));
    testsupport::TestDir::WriteFile(c / "track.kvm", std::string(musicFile, 'm'));
    MessageBoxes seen;
    CKvBackupWiz sheet(QString{});
    // Required size and margin come to 6817792 bytes, less than the smallest capacity in the rows
    // (8388608), so warning 234 cannot come up in place of 240.
    sheet.SetRequiredSize(kRequired);
    sheet.SetRightsFile("C:\\dexright.dbk");
    sheet.SetDatabasePath("C:\\VtData.mdb");
    for (const char* file : {"C:\\dexright.dbk", "C:\\VtData.mdb", "C:\\track.kvm"})
        QVERIFY(sheet.GetArchive().AddFile(file));
    sheet.SetRightsOnly(rightsOnly);
    StartOn(sheet, 109);
    QVERIFY(ChooseDrive(*sheet.currentPage(), "E:"));

    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(seen.Descriptions(), boxes.join(QLatin1Char('\n')));
    if (!boxes.isEmpty()) {
        QCOMPARE(sheet.currentId(), 109);
        // A refusal leaves the medium empty, with neither a volume nor a probe file on it.
        QCOMPARE(Files(DriveFolder(dir, 'E')), QString());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), PageAfter(sheet, 114), kRunTimeoutMs);
    QCOMPARE(Files(DriveFolder(dir, 'E')), QStringLiteral("BKUP_001.KVA"));
}

void BackupFileOpenPageTest::cancelAsks()
{
    testsupport::TestDir dir;
    DeclareDrives(dir, "C:fixed");
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    StartOn(sheet, 109);

    // Each answer is queued just before its own click, so the first click can only get No and the
    // sheet must still be open when the second one comes.
    boxes.Answer("いいえ(N)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.currentId(), 109);
    boxes.Answer("はい(Y)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(boxes.AllAnswered());
    QVERIFY(!sheet.isVisible());
    // The same question twice shows that a No is not remembered: Cancel asks again.
    QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207) + "\n" + QuestionBoxText(kText207));
}

// The test class is declared in a .cpp file, so its moc output has to be included after it for the
// slots to be found and linked.
QTEST_MAIN(BackupFileOpenPageTest)
#include "backup_file_open_page_test.moc"
