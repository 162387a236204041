// Every page and dialog as the user sees it: the texts in the Japanese
// dialog font fit their controls, no control overlaps another, and a picture
// of each is saved into the build folder (tests/gui/pages/<id>.png) for a
// person to look at.
#include "app/kv_backup_app.h"
#include "app/kv_backup_wiz.h"
#include "pages/message_box.h"
#include "pages/archive_progress_page.h"
#include "pages/change_media_dlg.h"
#include "pages/wait_message_dlg.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/music_database.h"
#include "support/sheet_driver.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QtTest>

using namespace guitest;

namespace {

void Save(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(KV_PICTURE_DIR));
    const QString path = QStringLiteral(KV_PICTURE_DIR "/%1.png").arg(name);
    QVERIFY2(widget.grab().save(path), qPrintable(path));
}

QString NameOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().isEmpty() ? QStringLiteral("bitmap") : label->text().left(12);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return widget->objectName();
}

// What a person would object to on the page or dialog.
QStringList LayoutProblems(const QWidget& window)
{
    QStringList problems;
    const QList<QWidget*> controls = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget* control = controls[i];
        const QString name = NameOf(control);
        if (!window.rect().contains(control->geometry()))
            problems << name + " leaves the window";
        QSize needed = control->sizeHint();
        const auto* label = qobject_cast<const QLabel*>(control);
        if (label && label->wordWrap())
            needed = QSize(0, label->heightForWidth(label->width()));
        if (needed.width() > control->width() || needed.height() > control->height())
            problems << QStringLiteral("%1 needs %2x%3, has %4x%5")
                            .arg(name)
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(control->width())
                            .arg(control->height());
        if ((!label || !label->text().isEmpty()) && QFontInfo(control->font()).family() != "IPAPGothic")
            problems << name + " is drawn in " + QFontInfo(control->font()).family();
        for (qsizetype j = 0; j < i; ++j) {
            if (controls[j]->geometry().intersects(control->geometry()))
                problems << name + " overlaps " + NameOf(controls[j]);
        }
    }
    return problems;
}

}  // namespace

class PagePicturesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsEachPage_data();
    void drawsEachPage();
    void drawsTheWaitDialog();
    void drawsTheChangeMediaDialog_data();
    void drawsTheChangeMediaDialog();
    void drawsAMessageBox();
    void drawsALongFilePath();
    void drawsShortMessagesWithTheirCaption_data();
    void drawsShortMessagesWithTheirCaption();
};

void PagePicturesTest::initTestCase()
{
    CKvBackupApp::SetDialogBkColor();
}

void PagePicturesTest::drawsEachPage_data()
{
    QTest::addColumn<int>("page");
    for (int page : {111, 107, 112, 113, 109, 114, 115, 108, 110, 116, 117, 118, 119})
        QTest::addRow("%d", page) << page;
}

void PagePicturesTest::drawsEachPage()
{
    QFETCH(int, page);
    Installation installation;
    MessageBoxes boxes;
    // The end of a restore as recovery mode has it, without the pages of
    // the restore run before it.
    const bool endOfRestore = page == 117 || page == 118 || page == 119;
    CKvBackupWiz sheet(endOfRestore ? QStringLiteral("/recovery") : QString{});
    // The pages after the rights backup and the restore source page: the
    // sheet starts on them, with what the pages before would have left.
    const bool startsOn = page == 113 || page == 109 || page == 114 || page == 115 || page == 110 || page == 116;
    if (page == 114 || page == 116) {
        // A run on E: (a set of two entries, so that its restore would pass),
        // drawn before its worker's first call.
        installation.Dir().AddDrive('E', {.type = "fixed"});
        installation.WriteUserFile("Music\\a.wav", "music");
        sheet.SetDriveRoot("E:\\");
        sheet.SetVolumePrefix("BKUP_");
        QVERIFY(sheet.GetArchive().AddFile(installation.UserDataDir() + "Music\\a.wav"));
        QVERIFY(sheet.GetArchive().AddFile(installation.UserDataDir() + "Music\\a.wav"));
        if (page == 116) {
            QCOMPARE(sheet.GetArchive().WriteVolume("E:\\BKUP_001.KVA", installation.UserDataDir(), nullptr),
                     kLastVolume);
        }
    }
    if (page == 113) {
        MakeMusicDatabase(installation.UserFile("Packages\\VtData.mdb"), {});
        std::filesystem::create_directories(installation.UserFile("Backup"));
        sheet.SetRightsFile("C:\\Korvale\\Backup\\dexright.dbk");
    }
    if (startsOn)
        StartOn(sheet, page);
    else
        sheet.show();
    if (page == 108)
        QVERIFY(Check(sheet, 1008));
    if (page == 118 || page == 119)
        boxes.Answer("はい(Y)");
    const int nexts = startsOn || page == 111 || page == 117 ? 0 : page == 112 ? 2 : 1;
    for (int i = 0; i < nexts; ++i)
        QVERIFY(Click(sheet, ID_WIZNEXT));
    // The progress pages are drawn while their worker waits for its first
    // call; past them, their worker moves the wizard on by itself.
    if (page == 119)
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, 20000);
    QCOMPARE(sheet.currentId(), page);
    QCOMPARE(boxes.Descriptions(), page == 118 || page == 119 ? WarningQuestionBoxText(kText228) : QString());

    const QWidget& current = *sheet.currentPage();
    // The longest remaining time a run shows must fit its label.
    if (auto* remaining = current.findChild<QLabel*>(QString::number(CArchiveProgressPage::kRemainingTimeId)))
        remaining->setText(QString::fromStdString(RemainingTimeText(std::chrono::minutes(23 * 60 + 59))));
    const QStringList problems = LayoutProblems(current);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    const QLabel* bitmap = qobject_cast<QLabel*>(current.childAt(0, 0));
    QVERIFY(bitmap && !bitmap->pixmap().isNull());
    QCOMPARE(bitmap->geometry(), QRect(QPoint(0, 0), QPixmap(":/res/bitmap130.png").size()));
    const QLabel* title = current.findChild<QLabel*>("1012");
    QVERIFY(title->font().bold());
    QVERIFY2(QFontMetrics(title->font()).height() <= 18, qPrintable(QString::number(QFontMetrics(title->font()).height())));
    QVERIFY(sheet.rect().contains(QRect(current.mapTo(&sheet, QPoint(0, 0)), current.size())));
    Save(sheet, QString::number(page));
}

void PagePicturesTest::drawsTheWaitDialog()
{
    Installation installation;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    CWaitMessageDlg dialog;
    dialog.ShowMessage(sheet.GetMessageText(213), sheet.GetCaptionText());
    const QStringList problems = LayoutProblems(dialog);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    Save(dialog, QStringLiteral("133"));
}

void PagePicturesTest::drawsTheChangeMediaDialog_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("name");

    QTest::newRow("backup") << false << "134";
    QTest::newRow("restore") << true << "134_restore";
}

// On a removable drive, with the longest second lines.
void PagePicturesTest::drawsTheChangeMediaDialog()
{
    QFETCH(bool, restore);
    QFETCH(QString, name);
    Installation installation;
    installation.Dir().AddDrive('E', {.type = "removable"});
    CKvBackupWiz sheet(QString{});
    sheet.m_bRestoreMode = restore;
    sheet.SetDriveRoot("E:\\");
    sheet.SetVolumePrefix("BKUP_");
    CChangeMediaDlg dialog(sheet, &sheet);
    dialog.show();
    const QStringList problems = LayoutProblems(dialog);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    Save(dialog, name);
}

void PagePicturesTest::drawsAMessageBox()
{
    Installation installation;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    boxes.Inspect([](QMessageBox& box) { Save(box, QStringLiteral("message_207")); });
    boxes.Answer("いいえ(N)");
    QVERIFY(Click(sheet, IDCANCEL));
    QVERIFY(boxes.AllAnswered());
}

// A file deep in folders: its label keeps the drive and the file name and
// loses the middle of the path, which its tooltip holds whole.
void PagePicturesTest::drawsALongFilePath()
{
    Installation installation;
    installation.Dir().AddDrive('E', {.type = "fixed"});
    const std::string relative =
        "My Folder\\Artists with long names\\An album recorded live in the great hall\\"
        "Disc two of three\\Bonus recordings\\track 12 - the closing song.kvm";
    installation.WriteUserFile(relative, "music");
    const QString path = QString::fromStdString(installation.UserDataDir() + relative);
    CKvBackupWiz sheet(QString{});
    sheet.SetDriveRoot("E:\\");
    sheet.SetVolumePrefix("BKUP_");
    QVERIFY(sheet.GetArchive().AddFile(path.toStdString()));
    StartOn(sheet, 114);
    // The run ends with the file verified, on the page it leaves.
    QTRY_VERIFY_WITH_TIMEOUT(sheet.currentId() != 114, kRunTimeoutMs);
    QWidget& page = *sheet.page(114);
    const QLabel* file = page.findChild<QLabel*>("1006");
    QCOMPARE(file->toolTip(), path);
    QVERIFY2(file->text().startsWith(QStringLiteral("C:\\")) && file->text().contains(QChar(0x2026)) &&
                 file->text().endsWith(QStringLiteral("track 12 - the closing song.kvm")),
             qPrintable(file->text()));
    QVERIFY(file->fontMetrics().horizontalAdvance(file->text()) <= file->width());
    // The remaining time stands apart from the bar above it.
    const QWidget* bar = page.findChild<QWidget*>("1004");
    const QWidget* remaining = page.findChild<QWidget*>(QString::number(CArchiveProgressPage::kRemainingTimeId));
    QVERIFY2(remaining->y() - bar->geometry().bottom() > 2,
             qPrintable(QStringLiteral("%1 pixels under the bar").arg(remaining->y() - bar->geometry().bottom() - 1)));
    const QStringList problems = LayoutProblems(page);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    Save(page, QStringLiteral("114_long_path"));
}

void PagePicturesTest::drawsShortMessagesWithTheirCaption_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("owner");  // sheet: shown over the sheet; hidden page: a page not on the screen; none

    QTest::newRow("217 over the sheet") << 217 << "sheet";
    QTest::newRow("235 before the sheet is shown") << 235 << "hidden page";
    QTest::newRow("201 of its own") << 201 << "none";
}

// A box is wide enough for the whole caption, and stands in the middle of
// its owner's window, or of the screen when that is not on it.
void PagePicturesTest::drawsShortMessagesWithTheirCaption()
{
    QFETCH(int, id);
    QFETCH(QString, owner);
    Installation installation;
    CKvBackupWiz sheet(QString{});
    if (owner == "sheet")
        sheet.show();
    QWidget* const ownerWidget = owner == "none"    ? nullptr
                                 : owner == "sheet" ? static_cast<QWidget*>(&sheet)
                                                    : sheet.page(107);
    MessageBoxes boxes;
    QRect boxFrame;
    QRect screen;
    boxes.Inspect([&](QMessageBox& box) {
        boxFrame = box.frameGeometry();
        screen = box.screen()->availableGeometry();
        Save(box, QStringLiteral("message_%1").arg(id));
    });
    boxes.Answer(kOk);
    ErrorBox(ownerWidget, Message(id));
    QVERIFY(boxes.AllAnswered());

    QVERIFY2(
        boxFrame.width() >= CaptionWidth(GetCaptionText()),
        qPrintable(
            QStringLiteral("%1 wide, the caption needs %2").arg(boxFrame.width()).arg(CaptionWidth(GetCaptionText()))));
    const QPoint centre = owner == "sheet" ? sheet.frameGeometry().center() : screen.center();
    QVERIFY2((boxFrame.center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centred at %1,%2, not %3,%4")
                            .arg(boxFrame.center().x())
                            .arg(boxFrame.center().y())
                            .arg(centre.x())
                            .arg(centre.y())));
}

QTEST_MAIN(PagePicturesTest)
#include "page_pictures_test.moc"
