// The wizard sheet: which pages the command line gives, the order it moves
// in, its buttons, and Cancel.
#include "app/kv_backup_wiz.h"
#include "support/expected_texts.h"
#include "support/installation.h"
#include "support/message_boxes.h"
#include "support/music_database.h"
#include "support/sheet_driver.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QWindow>
#include <QtTest>

#include <vector>

using namespace guitest;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

const QString kModePageButtons = QStringLiteral("Back:off Next:on Finish:hidden Cancel:on");
const QString kStartPageButtons = QStringLiteral("Back:on Next:on Finish:hidden Cancel:on");
const QString kRestoreCompleteButtons = QStringLiteral("Back:off Next:on Finish:hidden Cancel:on");
const QString kContentPageButtons = QStringLiteral("Back:off Next:on Finish:hidden Cancel:on");
const QString kDrivePageButtons = QStringLiteral("Back:on Next:on Finish:hidden Cancel:on");
const QString kLastPageButtons = QStringLiteral("Back:off Next:hidden Finish:on Cancel:off");
const QString kProgressPageButtons = QStringLiteral("Back:off Next:off Finish:hidden Cancel:on");
constexpr int kWorkerTimeoutMs = 20000;

// Where the keyboard focus is in the sheet, as a test names it: "Cancel",
// "Next", "Finish", "Back", the object name of a control of the page, or
// "(none)".
QString FocusName(const CKvBackupWiz& sheet)
{
    const QWidget* focus = sheet.focusWidget();
    const struct {
        const char* name;
        int id;
    } buttons[] = {{"Back", ID_WIZBACK}, {"Next", ID_WIZNEXT}, {"Finish", ID_WIZFINISH}, {"Cancel", IDCANCEL}};
    for (const auto& b : buttons) {
        if (focus && focus == sheet.GetButton(b.id))
            return QLatin1String(b.name);
    }
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// What the user reaches the keyboard at: the focus widget, else the sheet.
QWidget* KeyTarget(CKvBackupWiz& sheet)
{
    return sheet.focusWidget() ? sheet.focusWidget() : &sheet;
}

// Chooses the radio button of that id as a keyboard user does: Tab to its
// group, the arrow keys within it, Space on it. False when the focus never
// gets there or it is not checked then.
bool ChooseByKeyboard(CKvBackupWiz& sheet, int id)
{
    // The arrow keys move among the buttons of the active window alone.
    sheet.activateWindow();
    if (!QTest::qWaitForWindowActive(&sheet))
        return false;
    const QString name = QString::number(id);
    for (int presses = 0; presses < 20 && FocusName(sheet) != name; ++presses) {
        const bool inGroup = qobject_cast<QRadioButton*>(sheet.focusWidget()) != nullptr;
        QTest::keyClick(KeyTarget(sheet), inGroup ? Qt::Key_Down : Qt::Key_Tab);
    }
    QTest::keyClick(KeyTarget(sheet), Qt::Key_Space);
    const auto* chosen = qobject_cast<QRadioButton*>(sheet.focusWidget());
    return FocusName(sheet) == name && chosen && chosen->isChecked();
}

// The first control of the current page that Tab reaches, by object name;
// the page's Next or Finish when it has none.
QString FirstFocusOf(const CKvBackupWiz& sheet)
{
    QWizardPage* page = sheet.currentPage();
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible())
            return w->objectName();
    }
    return sheet.GetButton(ID_WIZNEXT)->isVisible() ? QStringLiteral("Next") : QStringLiteral("Finish");
}

}  // namespace

class SheetTest : public QObject {
    Q_OBJECT

private slots:
    void choosesThePagesFromTheCommandLine_data();
    void choosesThePagesFromTheCommandLine();
    void walksTheBackupBranch();
    void backFromTheRestoreStartReturnsToTheModePage();
    void arrangesItsButtonsAtTheRight();
    void cancelAsksTheCurrentPage_data();
    void cancelAsksTheCurrentPage();
    void lastPagesTakeReturnForFinishAndIgnoreEsc_data();
    void lastPagesTakeReturnForFinishAndIgnoreEsc();
    void returnPressesNextOrFinishOnEveryPage_data();
    void returnPressesNextOrFinishOnEveryPage();
    void returnPressesNextWithTheFocusOnCancel();
    void cannotBeMaximized();
};

void SheetTest::choosesThePagesFromTheCommandLine_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<std::vector<int>>("pages");
    QTest::addColumn<bool>("rightsOnly");
    QTest::addColumn<QString>("buttons");

    const std::vector<int> normal{111, 107, 112, 113, 109, 114, 115, 108, 110, 116, 117, 118, 119};
    const std::vector<int> recovery{117, 118, 119};
    QTest::newRow("empty") << "" << normal << false << kModePageButtons;
    QTest::newRow("/recovery") << "/recovery" << recovery << true << kRestoreCompleteButtons;
    QTest::newRow("among other words") << "-x /recovery C:\\tmp" << recovery << true << kRestoreCompleteButtons;
    QTest::newRow("inside a longer word") << "C:\\tools/recoveryset" << recovery << true << kRestoreCompleteButtons;
    QTest::newRow("capital letters") << "/RECOVERY" << normal << false << kModePageButtons;
    QTest::newRow("capital initial") << "/Recovery" << normal << false << kModePageButtons;
    QTest::newRow("without the slash") << "recovery" << normal << false << kModePageButtons;
}

void SheetTest::choosesThePagesFromTheCommandLine()
{
    QFETCH(QString, commandLine);
    QFETCH(std::vector<int>, pages);
    QFETCH(bool, rightsOnly);
    QFETCH(QString, buttons);
    Installation installation;
    MessageBoxes boxes;

    CKvBackupWiz sheet(commandLine);
    QCOMPARE(sheet.GetPageOrder(), pages);
    QCOMPARE(sheet.IsRightsOnly(), rightsOnly);
    QVERIFY(sheet.GetRightsFile().empty());
    QCOMPARE(sheet.m_bRestoreMode, false);
    QCOMPARE(sheet.GetFreeMargin(), 0u);
    QCOMPARE(sheet.GetMaxVolumeSize(), 0x7FFFFFFFu);
    QCOMPARE(sheet.GetRequiredSize(), 0u);

    sheet.show();
    QCOMPARE(sheet.currentId(), pages.front());
    QCOMPARE(ButtonStates(sheet), buttons);
    QCOMPARE(boxes.Descriptions(), QString());
}

void SheetTest::walksTheBackupBranch()
{
    Installation installation;
    MakeMusicDatabase(installation.UserFile("Packages\\VtData.mdb"), {});
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    QCOMPARE(sheet.currentPage()->findChild<QAbstractButton*>("1007")->isChecked(), true);

    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 107);
    QCOMPARE(ButtonStates(sheet), kStartPageButtons);
    QCOMPARE(sheet.m_bRestoreMode, false);

    QVERIFY(Click(sheet, ID_WIZBACK));
    QCOMPARE(sheet.currentId(), 111);
    QCOMPARE(ButtonStates(sheet), kModePageButtons);

    QVERIFY(Click(sheet, ID_WIZNEXT));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 112);
    QCOMPARE(ButtonStates(sheet), kProgressPageButtons);
    // The rights backup's worker moves the wizard on by itself.
    QTRY_VERIFY_WITH_TIMEOUT(sheet.currentId() != 112, kWorkerTimeoutMs);
    QCOMPARE(sheet.currentId(), 113);
    QCOMPARE(ButtonStates(sheet), kContentPageButtons);
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 109);
    QCOMPARE(ButtonStates(sheet), kDrivePageButtons);
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 114);
    QCOMPARE(ButtonStates(sheet), kProgressPageButtons);
    // So does the backup run's.
    QTRY_VERIFY_WITH_TIMEOUT(sheet.currentId() != 114, kWorkerTimeoutMs);
    QCOMPARE(sheet.currentId(), 115);
    QCOMPARE(ButtonStates(sheet), kLastPageButtons);

    QVERIFY(Click(sheet, ID_WIZFINISH));
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(boxes.Descriptions(), QString());
}

// The page before the restore start in the sheet's order is the backup
// complete page; Back must lead to the mode page, which keeps the choice.
void SheetTest::backFromTheRestoreStartReturnsToTheModePage()
{
    Installation installation;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    // A restore into the directory it came from: nothing to rewrite.
    sheet.SetSourceDataDir(kUserDataDir);
    sheet.show();

    QVERIFY(Check(sheet, 1008));
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 108);
    QCOMPARE(sheet.m_bRestoreMode, true);
    QCOMPARE(ButtonStates(sheet), kStartPageButtons);

    QVERIFY(Click(sheet, ID_WIZBACK));
    QCOMPARE(sheet.currentId(), 111);
    QCOMPARE(ButtonStates(sheet), kModePageButtons);
    QCOMPARE(sheet.currentPage()->findChild<QAbstractButton*>("1008")->isChecked(), true);
    QCOMPARE(sheet.currentPage()->findChild<QAbstractButton*>("1007")->isChecked(), false);

    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 108);
    QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), 110);
    QCOMPARE(ButtonStates(sheet), kDrivePageButtons);
    QCOMPARE(boxes.Descriptions(), QString());
}

void SheetTest::arrangesItsButtonsAtTheRight()
{
    Installation installation;
    CKvBackupWiz sheet(QString{});
    StartOn(sheet, 115);  // the backup complete page shows Finish

    const int ids[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL};
    const QStringList texts{"< 戻る(&B)", "次へ(&N) >", "完了", "キャンセル"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sheet.GetButton(ids[i])->text(), texts[i]);
    QVERIFY(!sheet.GetButton(9));
    QCOMPARE(sheet.button(QWizard::HelpButton)->isVisible(), false);

    const QAbstractButton* back = sheet.GetButton(ID_WIZBACK);
    const QAbstractButton* finish = sheet.GetButton(ID_WIZFINISH);
    const QAbstractButton* cancel = sheet.GetButton(IDCANCEL);
    QVERIFY(back->geometry().right() < finish->geometry().left());
    QVERIFY(finish->geometry().right() < cancel->geometry().left());
    // Cancel at the far right.
    const int rightGap = sheet.width() - cancel->mapTo(&sheet, QPoint(cancel->width(), 0)).x();
    QVERIFY2(rightGap < 20, qPrintable(QString::number(rightGap)));
}

void SheetTest::cancelAsksTheCurrentPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("way");

    for (int page : {111, 107, 108}) {
        for (const char* way : {"Cancel button", "Esc key", "window closed"})
            QTest::addRow("page %d, %s", page, way) << page << QString::fromLatin1(way);
    }
}

// Message 207 (with its trailing blank): No keeps the wizard on its page,
// Yes ends it.
void SheetTest::cancelAsksTheCurrentPage()
{
    QFETCH(int, page);
    QFETCH(QString, way);
    Installation installation;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    if (page == 108)
        QVERIFY(Check(sheet, 1008));
    if (page != 111)
        QVERIFY(Click(sheet, ID_WIZNEXT));
    QCOMPARE(sheet.currentId(), page);

    const auto cancel = [&] {
        if (way == "Cancel button")
            QVERIFY(Click(sheet, IDCANCEL));
        else if (way == "Esc key")
            QTest::keyClick(KeyTarget(sheet), Qt::Key_Escape);
        else
            sheet.close();
    };
    boxes.Answer("いいえ(N)");
    cancel();
    QVERIFY(boxes.AllAnswered());
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.currentId(), page);

    boxes.Answer("はい(Y)");
    cancel();
    QVERIFY(boxes.AllAnswered());
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Rejected));
    QCOMPARE(boxes.Descriptions(), QuestionBoxText(kText207) + "\n" + QuestionBoxText(kText207));
    QVERIFY(boxes.Seen().front().owned);
}

void SheetTest::lastPagesTakeReturnForFinishAndIgnoreEsc_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("key");
    for (int page : {115, 119}) {
        QTest::addRow("page %d, Return", page) << page << int(Qt::Key_Return);
        QTest::addRow("page %d, Enter", page) << page << int(Qt::Key_Enter);
    }
}

// With Cancel disabled, Esc and the window's close button do what the
// button does: nothing, without a question. Finish is the default button.
void SheetTest::lastPagesTakeReturnForFinishAndIgnoreEsc()
{
    QFETCH(int, page);
    QFETCH(int, key);
    Installation installation;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    StartOn(sheet, page);
    QCOMPARE(ButtonStates(sheet), kLastPageButtons);

    QTest::keyClick(&sheet, Qt::Key_Escape);
    QVERIFY(sheet.isVisible());
    QVERIFY(!sheet.close());
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.currentId(), page);

    QTest::keyClick(&sheet, Qt::Key(key));
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(boxes.Descriptions(), QString());
}

void SheetTest::returnPressesNextOrFinishOnEveryPage_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("choice");  // the mode page's radio button, 0 to keep backup
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<int>>("pages");  // the pages Return is pressed on, workers' pages passed by
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<bool>("finished");  // by the last Return; else the sheet stays on the last page

    QTest::newRow("backup") << "" << 0 << QStringList{} << QList<int>{111, 107, 113, 109, 115} << QString() << true;
    // The drive page's own warning: there is no backup on the drive.
    QTest::newRow("restore") << "" << 1008 << QStringList{"OK"} << QList<int>{111, 108, 110} << WarningBoxText(kText205)
                             << false;
    QTest::newRow("recovery") << "/recovery" << 0 << QStringList{"はい(Y)"} << QList<int>{117, 119}
                              << WarningQuestionBoxText(kText228) << true;
}

// The journeys walked by keyboard alone: a choice made with Tab, the arrow
// keys and Space; wherever Next or Finish can be pressed, Return presses it,
// whatever the sheet did to its buttons while the page came: the focus after a page
// change is on the page's first control, else on Next or Finish, never on
// Cancel. Focus is recorded where each new page has been activated.
void SheetTest::returnPressesNextOrFinishOnEveryPage()
{
    QFETCH(QString, commandLine);
    QFETCH(int, choice);
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, pages);
    QFETCH(QString, boxes);
    QFETCH(bool, finished);
    Installation installation;
    MakeMusicDatabase(installation.UserFile("Packages\\VtData.mdb"), {});
    MessageBoxes seen;
    for (const QString& answer : answers)
        seen.Answer(answer);
    CKvBackupWiz sheet(commandLine);
    QStringList focusOnArrival;
    connect(&sheet, &QWizard::currentIdChanged, this,
            [&](int id) { focusOnArrival << QStringLiteral("%1:%2").arg(id).arg(FocusName(sheet)); });
    sheet.show();
    for (int page : pages) {
        QTRY_COMPARE_WITH_TIMEOUT(sheet.currentId(), page, kWorkerTimeoutMs);
        QCOMPARE(FocusName(sheet), FirstFocusOf(sheet));
        if (choice && page == pages.constFirst())
            QVERIFY(ChooseByKeyboard(sheet, choice));
        QTest::keyClick(KeyTarget(sheet), Qt::Key_Return);
    }
    QVERIFY(seen.AllAnswered());
    QCOMPARE(seen.Descriptions(), boxes);
    QCOMPARE(sheet.isVisible(), !finished);
    if (finished)
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    else
        QCOMPARE(sheet.currentId(), pages.constLast());
    for (const QString& arrival : focusOnArrival)
        QVERIFY2(!arrival.endsWith(QLatin1String(":Cancel")), qPrintable(focusOnArrival.join(' ')));
}

// A wait on a page disables Next while it has the focus, which passes the
// focus to Cancel; Return still presses Next.
void SheetTest::returnPressesNextWithTheFocusOnCancel()
{
    Installation installation;
    MessageBoxes boxes;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    QAbstractButton* next = sheet.GetButton(ID_WIZNEXT);
    next->setFocus();
    next->setEnabled(false);
    next->setEnabled(true);
    QCOMPARE(FocusName(sheet), QStringLiteral("Cancel"));

    QTest::keyClick(KeyTarget(sheet), Qt::Key_Return);
    QCOMPARE(sheet.currentId(), 107);
    QCOMPARE(boxes.Descriptions(), QString());
}

// A dialog of fixed size: no maximize button, and a window system's request
// to maximize leaves it as it is.
void SheetTest::cannotBeMaximized()
{
    Installation installation;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    // The hints given are the only ones: without CustomizeWindowHint a
    // window system adds its own.
    QCOMPARE(sheet.windowFlags() & (Qt::CustomizeWindowHint | Qt::WindowMaximizeButtonHint),
             Qt::WindowFlags(Qt::CustomizeWindowHint));
    QCOMPARE(sheet.windowHandle()->flags(), sheet.windowFlags());
    QCOMPARE(sheet.maximumSize(), sheet.size());
    QCOMPARE(sheet.minimumSize(), sheet.size());

    const QSize size = sheet.size();
    sheet.showMaximized();
    QVERIFY(!sheet.isMaximized());
    QVERIFY(!(sheet.windowHandle()->windowStates() & Qt::WindowMaximized));
    QCOMPARE(sheet.size(), size);
}

QTEST_MAIN(SheetTest)
#include "sheet_test.moc"
