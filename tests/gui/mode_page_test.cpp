// The mode page (dialog 111): the installation and free-space check when it
// first shows, and the rights query behind the backup choice.
#include "app/kv_backup_wiz.h"
#include "platform/registry.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/sheet_driver.h"

#include <QtTest>

#include <cstdint>

using namespace guitest;

namespace {

constexpr std::uint64_t kRequired = 52428800;

// Lets a close request that a page has posted arrive.
void LetPostedRequestsRun()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

}  // namespace

class ModePageTest : public QObject {
    Q_OBJECT

private slots:
    void needsFiftyMebibytesFree_data();
    void needsFiftyMebibytesFree();
    void needsTheInstallation_data();
    void needsTheInstallation();
    void backupNeedsRightsInformation_data();
    void backupNeedsRightsInformation();
};

void ModePageTest::needsFiftyMebibytesFree_data()
{
    QTest::addColumn<quint64>("capacity");
    QTest::addColumn<bool>("ready");

    QTest::newRow("exactly 52,428,800 bytes") << quint64(kRequired) << true;
    QTest::newRow("one byte less") << quint64(kRequired - 1) << false;
    QTest::newRow("nothing free") << quint64(1) << false;
}

// C: stands for a medium of the given size; the user data directory on it
// holds no file, so all of it is available.
void ModePageTest::needsFiftyMebibytesFree()
{
    QFETCH(quint64, capacity);
    QFETCH(bool, ready);
    Installation installation({.capacity = capacity});
    MessageBoxes boxes;
    boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    sheet.show();
    LetPostedRequestsRun();

    if (ready) {
        QCOMPARE(boxes.Descriptions(), QString());
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.currentId(), 111);
    } else {
        // Closed without the Cancel question.
        QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText227));
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }
}

void ModePageTest::needsTheInstallation_data()
{
    QTest::addColumn<QString>("userDataDir");  // "" for no registry value

    QTest::newRow("not in the registry") << "";
    QTest::newRow("on a drive that does not exist") << "Q:\\Korvale\\";
    QTest::newRow("a folder that does not exist") << "C:\\Missing\\";
}

void ModePageTest::needsTheInstallation()
{
    QFETCH(QString, userDataDir);
    Installation installation({.userDataDir = false});
    if (!userDataDir.isEmpty())
        installation.Dir().SetRegistry(platform::kKorvaleKey, "UserDataDir", userDataDir.toStdString());
    MessageBoxes boxes;
    boxes.Answer("OK");
    CKvBackupWiz sheet(QString{});
    sheet.show();
    LetPostedRequestsRun();

    QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText201));
    QVERIFY(boxes.Seen().front().owned);
    QVERIFY(!sheet.isVisible());
}

void ModePageTest::backupNeedsRightsInformation_data()
{
    QTest::addColumn<int>("licences");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("two licences") << 2 << true << true;
    QTest::newRow("one licence") << 1 << true << true;
    QTest::newRow("empty store") << 0 << true << false;
    QTest::newRow("component not registered") << 2 << false << false;
}

// Refused: message 235, the wizard stays on the page and the user may
// choose to restore instead.
void ModePageTest::backupNeedsRightsInformation()
{
    QFETCH(int, licences);
    QFETCH(bool, registered);
    QFETCH(bool, accepted);
    Installation installation({.licences = licences, .registerQuery = registered});
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    sheet.m_bRestoreMode = true;

    if (!accepted)
        boxes.Answer("OK");
    QVERIFY(Click(sheet, ID_WIZNEXT));
    if (accepted) {
        QCOMPARE(boxes.Descriptions(), QString());
        QCOMPARE(sheet.currentId(), 107);
        QCOMPARE(sheet.m_bRestoreMode, false);
        return;
    }
    QCOMPARE(boxes.Descriptions(), ErrorBoxText(kText235));
    QCOMPARE(sheet.currentId(), 111);
    QVERIFY(sheet.isVisible());
    QCOMPARE(ButtonStates(sheet), QStringLiteral("Back:off Next:on Finish:hidden Cancel:on"));

    QVERIFY(Check(sheet, 1008));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 108);
    QCOMPARE(boxes.Seen().size(), 1);
}

QTEST_MAIN(ModePageTest)
#include "mode_page_test.moc"
