// The message texts and the five kinds of message box.
#include "pages/message_box.h"
#include "pages/message_texts.h"
#include "pages/wizard_language.h"
#include "support/message_boxes.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

#include <algorithm>

using namespace guitest;

// Compares the wizard's message texts with their exact wording and checks the boxes that show
// them, first in Japanese and at the end in English. The tests share no members, but they do share
// two process-wide settings, the installed translation and the message box hook, so a test that
// changes one puts it back before it ends. Where a real box appears, a MessageBoxes object is
// given its answer beforehand, because the box call returns only once the box is answered. What
// the box looked like is then read from that object or from values an Inspect callback copied out.
class MessageTextsTest : public QObject {
    Q_OBJECT

private slots:
    void keepsEveryCharacterOfItsTexts_data();
    void keepsEveryCharacterOfItsTexts();
    void showsEachKindOfBox_data();
    void showsEachKindOfBox();
    void letsAHookAnswerInsteadOfTheUser();
    void showsEachLineOfItsTextOnARowOfItsOwn_data();
    void showsEachLineOfItsTextOnARowOfItsOwn();
    void breaksALineWiderThanTheScreenByTheRules();
    void translatesEveryTextIntoEnglish();
};

// The texts are fetched while the rows are built, not in the test itself, so Japanese has to be
// the installed language at that moment.
void MessageTextsTest::keepsEveryCharacterOfItsTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("200 title") << GetCaptionText() << "コルヴェール・バックアップウィザード";
    QTest::newRow("207 trailing blank") << GetMessageText(207)
                                        << "キャンセルするとデータのバックアップ、復元は行なわれません。よろしいですか? ";
    QTest::newRow("222 ASCII question mark")
        << GetMessageText(222) << "指定されたドライブには以前のバックアップデータが存在します。削除してよろしいですか?";
    QTest::newRow("229 blank and full-width colon") << GetMessageText(229) << "バックアップ中のファイル ：";
    // QCOMPARE treats a null and an empty QString as equal, so this row and the two after it
    // accept either.
    QTest::newRow("214 has no text") << GetMessageText(214) << "";
    QTest::newRow("below the table") << GetMessageText(199) << "";
    QTest::newRow("above the table") << GetMessageText(242) << "";
    QTest::newRow("219 with a number") << Message(219, 3).text << "3 番目のデータの復元が完了しました。";
    QTest::newRow("221 with a number")
        << Message(221, 12).text << "12 番目のバックアップデータが存在するドライブを選択してください。";
    // The percent sign in the file name is there on purpose: an inserted argument has to come
    // through literally and must not be read as formatting.
    QTest::newRow("226 on two lines")
        << Message(226, QStringLiteral("C:\\Korvale\\My Folder\\100%.wma")).text
        << "ファイル C:\\Korvale\\My Folder\\100%.wma の復元に失敗しました。\nその他のファイルの復元を続けて行ないますか?";
    QTest::newRow("236 with a list of files")
        << Message(236, QStringLiteral("C:\\Korvale\\Packages\\VtData.mdb ： Permission denied")).text
        << "次のファイルを元の場所に戻せませんでした。\nC:\\Korvale\\Packages\\VtData.mdb ： Permission denied\n"
           "バックアップフォルダーにある復元データはそのまま残っています。";
    // The argument itself contains %s, which must survive as part of the file name and not be
    // filled in a second time. The line break inside the argument has to stay as well.
    QTest::newRow("237 with a list of files")
        << Message(237, QStringLiteral("C:\\Korvale\\My Folder\\a%s.kvm\nほか 2 個")).text
        << "次のファイルはバックアップできません。\nC:\\Korvale\\My Folder\\a%s.kvm\nほか 2 個";
    QTest::newRow("238 with a folder") << Message(238, QStringLiteral("/run/user/1000")).text
                                       << "コルヴェールアプリケーションが動作中かどうかを確認できません。\nフォルダー "
                                          "/run/user/1000 を確認してから実行してください。";
    QTest::newRow("239 on two lines")
        << Message(239, QStringLiteral("C:\\Korvale\\Backup\\VtData.mdb")).text
        << "バックアップ用のファイル C:\\Korvale\\Backup\\VtData.mdb を作成できませんでした。\n"
           "バックアップウィザードを終了します。";
    QTest::newRow("241 with the drive map's fault")
        << Message(241, QStringLiteral("/home/u/.config/korvale/drives.ini cannot be read: Is a directory")).text
        << "ドライブの設定ファイルを読み込めません。\n/home/u/.config/korvale/drives.ini cannot be read: Is a "
           "directory\nバックアップウィザードを終了します。";
    QTest::newRow("240 with the size needed")
        << Message(240, 9).text
        << "指定されたドライブのメディアは容量が足りないため、バックアップデータを保存できません。\n"
           "9 MB 以上の容量があるドライブを選択してください。";
}

void MessageTextsTest::keepsEveryCharacterOfItsTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// The buttons and answers columns run in parallel: pressing buttons[i] must make the box function
// return answers[i]. A new kind needs both lists in the same order and of the same length.
void MessageTextsTest::showsEachKindOfBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QList<int>>("answers");

    QTest::newRow("error") << int(MessageKind::Error) << int(QMessageBox::Critical) << QStringList{"OK"}
                           << QList<int>{IDOK};
    QTest::newRow("warning") << int(MessageKind::Warning) << int(QMessageBox::Warning) << QStringList{"OK"}
                             << QList<int>{IDOK};
    QTest::newRow("warning with retry") << int(MessageKind::WarningRetry) << int(QMessageBox::Warning)
                                        << QStringList{"再試行(R)", "キャンセル"} << QList<int>{IDRETRY, IDCANCEL};
    QTest::newRow("warning question") << int(MessageKind::WarningQuestion) << int(QMessageBox::Warning)
                                      << QStringList{"はい(Y)", "いいえ(N)"} << QList<int>{IDYES, IDNO};
    QTest::newRow("question") << int(MessageKind::Question) << int(QMessageBox::Question)
                              << QStringList{"はい(Y)", "いいえ(N)"} << QList<int>{IDYES, IDNO};
}

void MessageTextsTest::showsEachKindOfBox()
{
    QFETCH(int, kind);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(QList<int>, answers);
    const auto show = [](MessageKind boxKind, QWidget* owner, const MessageText& message) {
        switch (boxKind) {
        case MessageKind::Error:
            return ErrorBox(owner, message);
        case MessageKind::Warning:
            return WarningBox(owner, message);
        case MessageKind::WarningRetry:
            return WarningRetryBox(owner, message);
        case MessageKind::WarningQuestion:
            return WarningQuestionBox(owner, message);
        case MessageKind::Question:
            return QuestionBox(owner, message);
        }
        // Reached only by a value outside the enumeration. The kind arrives as an int and is cast,
        // so the switch alone does not guarantee a return.
        return 0;
    };
    QWidget owner;
    owner.show();
    MessageBoxes boxes;
    // One box is shown for each button, so a kind with two buttons goes round twice and both of
    // its return values are checked.
    for (int i = 0; i < buttons.size(); ++i) {
        // The answer has to be queued before the box is shown, since the call on the next line
        // does not come back until the box has been answered.
        boxes.Answer(buttons[i]);
        QCOMPARE(show(MessageKind(kind), &owner, Message(226, QStringLiteral("C:\\a.wma"))), answers[i]);
        const SeenBox& seen = boxes.Seen().constLast();
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.caption, QStringLiteral("コルヴェール・バックアップウィザード"));
        QCOMPARE(seen.text, Message(226, QStringLiteral("C:\\a.wma")).text);
        QCOMPARE(seen.buttons, buttons);
        QVERIFY(seen.owned);
    }
    QVERIFY(boxes.AllAnswered());
    // As many boxes as buttons: no call showed a second box or went without one.
    QCOMPARE(boxes.Seen().size(), buttons.size());
}

void MessageTextsTest::letsAHookAnswerInsteadOfTheUser()
{
    QList<int> asked;
    // The hook holds a reference to the local list, so it must be removed before this function
    // ends.
    SetMessageBoxHook([&](MessageKind kind, const MessageText& message) {
        asked << message.id;
        return PassiveAnswer(kind);
    });
    // No answers are queued here. The object only records, so that the last check can show that no
    // real box appeared while the hook was in place.
    MessageBoxes boxes;
    QCOMPARE(ErrorBox(nullptr, Message(202)), IDOK);
    QCOMPARE(WarningRetryBox(nullptr, Message(224)), IDCANCEL);
    QCOMPARE(WarningQuestionBox(nullptr, Message(228)), IDNO);
    QCOMPARE(QuestionBox(nullptr, Message(207)), IDNO);
    SetMessageBoxHook({});
    QCOMPARE(asked, (QList<int>{202, 224, 228, 207}));
    QVERIFY(boxes.Seen().isEmpty());
}

void MessageTextsTest::showsEachLineOfItsTextOnARowOfItsOwn_data()
{
    QTest::addColumn<int>("id");
    for (int id = 201; id <= 240; ++id) {
        // Numbers without a text, such as 214, get no row.
        if (!GetMessageText(id).isEmpty())
            QTest::addRow("%d", id) << id;
    }
}

// On the screen of the offscreen platform every text fits: its box breaks
// its lines nowhere else than where the text does, and is wide enough for
// the longest of them.
void MessageTextsTest::showsEachLineOfItsTextOnARowOfItsOwn()
{
    QFETCH(int, id);
    QWidget owner;
    owner.show();
    MessageBoxes boxes;
    QStringList rows;
    bool labelWideEnough = false;
    int boxWidth = 0;
    // The label and the box are looked at only inside the callback. Whatever the checks need later
    // is copied into locals.
    boxes.Inspect([&](QMessageBox& box) {
        // Qt itself gives the text label of a QMessageBox this object name.
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // A label that does not wrap shows each line of its text on a row;
        // one that wraps breaks them at its own width as well.
        rows = label->wordWrap() ? QStringList{QStringLiteral("(wrapped at the label's width)")}
                                 : label->text().split(QLatin1Char('\n'));
        labelWideEnough = label->width() >= label->minimumSizeHint().width();
        boxWidth = box.frameGeometry().width();
    });
    boxes.Answer("OK");
    // Each text is shown as a warning, whatever kind the wizard uses it for, because only the
    // layout counts here. No argument is passed, so a placeholder stays in the text and the rows
    // can be compared with the raw table entry.
    QCOMPARE(WarningBox(&owner, Message(id)), IDOK);
    QVERIFY(boxes.AllAnswered());
    QCOMPARE(rows, GetMessageText(id).split(QLatin1Char('\n')));
    QVERIFY(labelWideEnough);
    QVERIFY2(boxWidth <= owner.screen()->availableGeometry().width(), qPrintable(QString::number(boxWidth)));
}

// A path too long for the screen: the box is as wide as the screen allows
// and the line holding the path takes rows of its own, no row beginning with
// a closing mark.
void MessageTextsTest::breaksALineWiderThanTheScreenByTheRules()
{
    // The path is 79 characters long, 63 of them full-width, and has no blank to break at. The
    // three full stops before the extension are where a careless break would put a closing mark at
    // the start of a row.
    const MessageText message =
        Message(239, QStringLiteral("C:\\Korvale\\") + QString(30, QChar(u'曲')) + QStringLiteral("\\") +
                         QString(30, QChar(u'録')) + QStringLiteral("。。。.wma"));
    QWidget owner;
    owner.show();
    MessageBoxes boxes;
    QStringList rows;
    int boxWidth = 0;
    int labelWidth = 0;
    int widestRow = 0;
    boxes.Inspect([&](QMessageBox& box) {
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // A failure here leaves only the callback. The rows then stay empty, and the row count
        // check further down fails too.
        QVERIFY(!label->wordWrap());
        rows = label->text().split(QLatin1Char('\n'));
        for (const QString& row : rows)
            widestRow = std::max(widestRow, label->fontMetrics().horizontalAdvance(row));
        labelWidth = label->contentsRect().width();
        boxWidth = box.frameGeometry().width();
    });
    boxes.Answer("OK");
    QCOMPARE(ErrorBox(&owner, message), IDOK);
    QVERIFY(boxes.AllAnswered());

    const QStringList lines = message.text.split(QLatin1Char('\n'));
    QVERIFY2(rows.size() > lines.size(), qPrintable(rows.join('|')));
    // Joined without their separators, both sides must be equal: breaking may add line ends but
    // may not drop or change a character.
    QCOMPARE(rows.join(QString()), lines.join(QString()));
    // The closing sentence is short enough for one row and must not be broken along with the path.
    QCOMPARE(rows.constLast(), lines.constLast());
    for (const QString& row : rows)
        QVERIFY2(!QStringLiteral("。.").contains(row.front()), qPrintable(rows.join('|')));
    QVERIFY(widestRow <= labelWidth);
    QVERIFY2(boxWidth <= owner.screen()->availableGeometry().width(), qPrintable(QString::number(boxWidth)));
}

// Every text of the table and every button, in English: each has its
// translation, keeps its placeholder and is never empty; back in Japanese,
// each is its Japanese text again.
void MessageTextsTest::translatesEveryTextIntoEnglish()
{
    // Taken before the language changes, as the reference for both directions. The entry for a
    // number is at id - 200, so 207 is at index 7.
    QStringList japanese;
    for (int id = 200; id <= 240; ++id)
        japanese << GetMessageText(id);
    QVERIFY(InstallTranslations(WizardLanguage::English));
    QStringList untranslated;
    for (int id = 200; id <= 240; ++id) {
        const QString source = japanese[id - 200];
        const QString text = GetMessageText(id);
        // Compares whether each placeholder occurs, not how often or where.
        const bool samePlaceholders = source.contains(QLatin1String("%s")) == text.contains(QLatin1String("%s")) &&
                                      source.contains(QLatin1String("%d")) == text.contains(QLatin1String("%d"));
        // A number without a text passes when it is empty in both languages. Faults are collected
        // rather than checked at once, so one run names them all and the loop cannot return with
        // English still installed.
        if (text.isEmpty() != source.isEmpty() || (!source.isEmpty() && text == source) || !samePlaceholders)
            untranslated << QString::number(id) + ": " + text;
    }
    const QString yes = ButtonText(StandardButton::Yes);
    // Switched back before the checks below, since a failing one returns at once and would leave
    // English in place for whatever runs next.
    InstallTranslations(WizardLanguage::Japanese);
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join("; ")));
    QCOMPARE(yes, QStringLiteral("&Yes"));
    for (int id = 200; id <= 240; ++id)
        QCOMPARE(GetMessageText(id), japanese[id - 200]);
    // The ampersand marks the shortcut letter for Qt; the box rows above list the button without
    // it.
    QCOMPARE(ButtonText(StandardButton::Yes), QStringLiteral("はい(&Y)"));
}

QTEST_MAIN(MessageTextsTest)
#include "message_texts_test.moc"
