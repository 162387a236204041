// The wait dialog (dialog 133): centred over the wizard with the wizard
// title as caption and the given text; gone after HideMessage or with the
// object, never by Esc or closing it.
#include "app/kv_backup_wiz.h"
#include "pages/wait_message_dlg.h"
#include "support/installation.h"

#include <QLabel>
#include <QtTest>

using namespace guitest;

namespace {

const QString kCaption = QStringLiteral("コルヴェール・バックアップウィザード");
const QString kText212 = QStringLiteral("必要な容量を計算中です。しばらくお待ちください。");
const QString kText213 = QStringLiteral("データベースの書き換えを行っています。しばらくお待ちください。");

QString MessageOf(const CWaitMessageDlg& dialog)
{
    return dialog.findChild<QLabel*>("1017")->text();
}

// The visible windows other than the wizard.
QList<QWidget*> OtherWindows(const QWidget& sheet)
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget != &sheet)
            windows << widget;
    }
    return windows;
}

}  // namespace

class WaitDialogTest : public QObject {
    Q_OBJECT

private slots:
    void showsItsTextCentredOverTheWizard();
    void goesWithItsObject();
    void staysUpUntilHidden();
};

void WaitDialogTest::showsItsTextCentredOverTheWizard()
{
    Installation installation;
    CKvBackupWiz sheet(QString{});
    sheet.move(40, 30);
    sheet.show();

    CWaitMessageDlg dialog;
    QVERIFY(!dialog.isVisible());
    dialog.ShowMessage(kText212, sheet.GetCaptionText());
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), kCaption);
    QCOMPARE(MessageOf(dialog), kText212);
    QCOMPARE(dialog.parentWidget(), &sheet);
    const QPoint offset = dialog.frameGeometry().center() - sheet.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 1, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QCOMPARE(OtherWindows(sheet), QList<QWidget*>{&dialog});

    dialog.ShowMessage(kText213, kCaption);
    QCOMPARE(MessageOf(dialog), kText213);
    QCOMPARE(OtherWindows(sheet), QList<QWidget*>{&dialog});

    QVERIFY(dialog.HideMessage());
    QVERIFY(!dialog.isVisible());
    QVERIFY(OtherWindows(sheet).isEmpty());

    dialog.ShowMessage(kText212, kCaption);
    QVERIFY(dialog.isVisible());
    QCOMPARE(MessageOf(dialog), kText212);
}

// The failure paths of the pages return without HideMessage.
void WaitDialogTest::goesWithItsObject()
{
    Installation installation;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    {
        CWaitMessageDlg dialog;
        dialog.ShowMessage(kText213, kCaption);
        QCOMPARE(OtherWindows(sheet).size(), 1);
    }
    QVERIFY(OtherWindows(sheet).isEmpty());
    QVERIFY(sheet.isVisible());
}

// A page may serve the window's events while the dialog is up: what the
// user does to it leaves it there.
void WaitDialogTest::staysUpUntilHidden()
{
    Installation installation;
    CKvBackupWiz sheet(QString{});
    sheet.show();
    CWaitMessageDlg dialog;
    dialog.ShowMessage(kText212, kCaption);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.close());
    QVERIFY(dialog.isVisible());
    QCOMPARE(OtherWindows(sheet), QList<QWidget*>{&dialog});

    QVERIFY(dialog.HideMessage());
    QVERIFY(OtherWindows(sheet).isEmpty());
}

QTEST_MAIN(WaitDialogTest)
#include "wait_dialog_test.moc"
