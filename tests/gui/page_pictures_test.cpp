// Every page and dialog as the user sees it, in Japanese and in English: the
// texts, in the Japanese dialog font, fit their controls, no control overlaps
// another, the English page shows no Japanese text, and a picture of each is
// saved into the build folder (tests/gui/pages/<id>[_en].png) for a person to
// look at. And every page as a screen reader reads it through Qt's
// accessibility interface: every control named, the picture left out.
#include "app/kv_backup_app.h"
#include "app/kv_backup_wiz.h"
#include "pages/message_box.h"
#include "pages/archive_progress_page.h"
#include "pages/change_media_dlg.h"
#include "pages/wait_message_dlg.h"
#include "pages/wizard_language.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/music_database.h"
#include "support/sheet_driver.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>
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

bool HasJapanese(const QString& text)
{
    for (const QChar c : text) {
        if ((c >= QChar(0x3000) && c <= QChar(0x9fff)) || (c >= QChar(0xff00) && c <= QChar(0xffef)))
            return true;
    }
    return false;
}

// The texts the window shows, or that a screen reader reads, that are not
// translated from Japanese.
QStringList JapaneseTexts(const QWidget& window)
{
    QStringList texts{window.windowTitle()};
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisible())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(control))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(control))
            texts << group->title();
        texts << control->accessibleName() << control->accessibleDescription();
    }
    QStringList japanese;
    for (const QString& text : texts) {
        if (HasJapanese(text))
            japanese << text;
    }
    return japanese;
}

QString Describe(QAccessibleInterface& node)
{
    return QStringLiteral("%1 %2 (%3)")
        .arg(int(node.role()), 0, 16)
        .arg(node.object() ? node.object()->objectName() : QString())
        .arg(node.text(QAccessible::Name));
}

// What a screen reader could not follow: a control without a name, a list
// not named by its group, a picture that is more than decoration.
void AccessibilityProblems(QAccessibleInterface& node, QStringList& problems)
{
    for (int i = 0; i < node.childCount(); ++i) {
        QAccessibleInterface* child = node.child(i);
        if (!child || child->state().invisible)
            continue;
        const QString name = child->text(QAccessible::Name);
        switch (child->role()) {
        case QAccessible::PushButton:
        case QAccessible::RadioButton:
        case QAccessible::CheckBox:
        case QAccessible::ComboBox:
        case QAccessible::ProgressBar:
        case QAccessible::Grouping:
            if (name.isEmpty())
                problems << Describe(*child) + " has no name";
            break;
        case QAccessible::Graphic:
            problems << Describe(*child) + " is a picture a screen reader names";
            break;
        default:
            break;
        }
        const auto* group = child->object() ? qobject_cast<const QGroupBox*>(child->object()->parent()) : nullptr;
        if (child->role() == QAccessible::ComboBox && group && name != group->title())
            problems << Describe(*child) + " is not named by its group " + group->title();
        AccessibilityProblems(*child, problems);
    }
}

QStringList AccessibilityProblems(QWidget& window)
{
    QStringList problems;
    AccessibilityProblems(*QAccessible::queryAccessibleInterface(&window), problems);
    return problems;
}

// The bitmap as the page draws it on its white background.
QImage BitmapOnPage()
{
    const QPixmap bitmap(":/res/bitmap130.png");
    QImage image(bitmap.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).drawPixmap(0, 0, bitmap);
    return image;
}

// The wizard's texts in one language for the life of the object, in
// Japanese again after it.
class Speaking {
public:
    explicit Speaking(bool english)
    {
        QVERIFY(InstallTranslations(english ? WizardLanguage::English : WizardLanguage::Japanese));
    }
    ~Speaking() { InstallTranslations(WizardLanguage::Japanese); }
    Speaking(const Speaking&) = delete;
    Speaking& operator=(const Speaking&) = delete;
};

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
    QTest::addColumn<bool>("english");
    for (bool english : {false, true}) {
        for (int page : {111, 107, 112, 113, 109, 114, 115, 108, 110, 116, 117, 118, 119})
            QTest::addRow("%d %s", page, english ? "en" : "ja") << page << english;
    }
}

void PagePicturesTest::drawsEachPage()
{
    QFETCH(int, page);
    QFETCH(bool, english);
    const Speaking language(english);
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
        boxes.Answer(english ? QStringLiteral("Yes") : kYes);
    const int nexts = startsOn || page == 111 || page == 117 ? 0 : page == 112 ? 2 : 1;
    for (int i = 0; i < nexts; ++i)
        QVERIFY(Click(sheet, ID_WIZNEXT));
    // The progress pages are drawn while their worker waits for its first
    // call; past them, their worker moves the wizard on by itself.
    if (page == 119)
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), 119, 20000);
    QCOMPARE(sheet.currentId(), page);
    const QString warning = english ? QStringLiteral(
                                          "warning box \"All music recorded and all settings made after "
                                          "the backup will be lost. Go on?\" [Yes|No] captioned "
                                          "\"Korvale Backup Wizard\"")
                                    : WarningQuestionBoxText(kText228);
    QCOMPARE(boxes.Descriptions(), page == 118 || page == 119 ? warning : QString());

    QWidget& current = *sheet.currentPage();
    // The longest remaining time a run shows must fit its label.
    if (auto* remaining = current.findChild<QLabel*>(QString::number(CArchiveProgressPage::kRemainingTimeId)))
        remaining->setText(RemainingTimeText(std::chrono::minutes(23 * 60 + 59)));
    const QStringList problems = LayoutProblems(current);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    const QImage bitmap = BitmapOnPage();
    QCOMPARE(current.grab(QRect(QPoint(0, 0), bitmap.size())).toImage().convertToFormat(QImage::Format_RGB32), bitmap);
    QVERIFY(!current.childAt(bitmap.width() / 2, bitmap.height() / 2));
    const QStringList unread = AccessibilityProblems(sheet);
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join("; ")));
    if (english) {
        const QStringList untranslated = JapaneseTexts(sheet);
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join("; ")));
    }
    const QLabel* title = current.findChild<QLabel*>("1012");
    QVERIFY(title->font().bold());
    QVERIFY2(QFontMetrics(title->font()).height() <= 18, qPrintable(QString::number(QFontMetrics(title->font()).height())));
    QVERIFY(sheet.rect().contains(QRect(current.mapTo(&sheet, QPoint(0, 0)), current.size())));
    Save(sheet, QString::number(page) + (english ? QStringLiteral("_en") : QString()));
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
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("name");

    QTest::newRow("backup") << false << false << "134";
    QTest::newRow("restore") << true << false << "134_restore";
    QTest::newRow("backup, English") << false << true << "134_en";
    QTest::newRow("restore, English") << true << true << "134_restore_en";
}

// On a removable drive, with the longest second lines.
void PagePicturesTest::drawsTheChangeMediaDialog()
{
    QFETCH(bool, restore);
    QFETCH(bool, english);
    QFETCH(QString, name);
    const Speaking language(english);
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
    const QStringList unread = AccessibilityProblems(dialog);
    QVERIFY2(unread.isEmpty(), qPrintable(unread.join("; ")));
    if (english) {
        const QStringList untranslated = JapaneseTexts(dialog);
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join("; ")));
    }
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
