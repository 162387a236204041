/*
 * Shows the wizard's messages as modal Qt boxes and returns the id of the button the user chose.
 * The five box functions differ only in the kind they pass to Show, which gives the message to the
 * installed hook or builds a box from the kind's icon and button list. The same list supplies the
 * passive answer, so the order of its entries carries meaning.
 */
#include "app/message_box.h"

#include "pages/dialog_units.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {

MessageBoxHook& Hook()
{
    // Built on first use, so it does not depend on the initialisation order of other static
    // objects. While it is empty, Show opens real boxes.
    static MessageBoxHook hook;
    return hook;
}

struct ButtonChoice {
    int answer;
    const char* text;
    QMessageBox::ButtonRole role;
};

const ButtonChoice kOk{IDOK, "OK", QMessageBox::AcceptRole};
const ButtonChoice kCancel{IDCANCEL, "キャンセル", QMessageBox::RejectRole};
const ButtonChoice kRetry{IDRETRY, "再試行(&R)", QMessageBox::AcceptRole};
const ButtonChoice kYes{IDYES, "はい(&Y)", QMessageBox::YesRole};
const ButtonChoice kNo{IDNO, "いいえ(&N)", QMessageBox::NoRole};

QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Warning;
    }
}

// In the order the buttons stand, the default one first.
std::vector<ButtonChoice> ButtonsOf(MessageKind kind)
{
    // The first entry becomes the default button and the last one the passive answer: WarningRetry
    // offers Retry by default and falls back to Cancel.
    switch (kind) {
    case MessageKind::Error:
    case MessageKind::Warning:
        return {kOk};
    case MessageKind::WarningRetry:
        return {kRetry, kCancel};
    default:
        return {kYes, kNo};
    }
}

int Show(QWidget* owner, MessageKind kind, const MessageText& message)
{
    if (Hook())
        return Hook()(kind, message);

    QMessageBox box(IconOf(kind), GetCaptionText(), message.text, QMessageBox::NoButton, owner);
    // Without this Qt guesses the format, and a message containing markup characters could be
    // shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setFont(DialogFont());
    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const ButtonChoice& choice : ButtonsOf(kind)) {
        QPushButton* button = box.addButton(QString::fromUtf8(choice.text), choice.role);
        if (answers.empty())
            box.setDefaultButton(button);
        answers.emplace_back(button, choice.answer);
    }
    box.exec();
    // exec() returns an opaque value for buttons added by text, so the answer is found by
    // comparing pointers.
    for (const auto& [button, answer] : answers) {
        if (button == box.clickedButton())
            return answer;
    }
    return PassiveAnswer(kind);
}

}  // namespace

int ErrorBox(QWidget* owner, const MessageText& message)
{
    return Show(owner, MessageKind::Error, message);
}

int WarningBox(QWidget* owner, const MessageText& message)
{
    return Show(owner, MessageKind::Warning, message);
}

int WarningRetryBox(QWidget* owner, const MessageText& message)
{
    return Show(owner, MessageKind::WarningRetry, message);
}

int WarningQuestionBox(QWidget* owner, const MessageText& message)
{
    return Show(owner, MessageKind::WarningQuestion, message);
}

int QuestionBox(QWidget* owner, const MessageText& message)
{
    return Show(owner, MessageKind::Question, message);
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    Hook() = std::move(hook);
}

int PassiveAnswer(MessageKind kind)
{
    return ButtonsOf(kind).back().answer;
}
