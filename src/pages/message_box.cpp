#include "pages/message_box.h"

#include "pages/dialog_units.h"
#include "pages/line_breaks.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The window system's icon and buttons beside a caption, and the space
// around them, in heights of the caption's line.
constexpr int kTitleBarControls = 5;

MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

struct ButtonChoice {
    int answer;
    StandardButton text;
    QMessageBox::ButtonRole role;
};

const ButtonChoice kOk{IDOK, StandardButton::Ok, QMessageBox::AcceptRole};
const ButtonChoice kCancel{IDCANCEL, StandardButton::Cancel, QMessageBox::RejectRole};
const ButtonChoice kRetry{IDRETRY, StandardButton::Retry, QMessageBox::AcceptRole};
const ButtonChoice kYes{IDYES, StandardButton::Yes, QMessageBox::YesRole};
const ButtonChoice kNo{IDNO, StandardButton::No, QMessageBox::NoRole};

// A message box as wide as its caption needs (the box takes the width of its
// layout, which a row as wide as the caption widens) and as its text's
// longest line needs, centred over its owner's window, or over the screen
// when it has none on the screen (the messages of the start, shown before
// the sheet).
class CMessageBox : public QMessageBox {
public:
    CMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* owner)
        : QMessageBox(icon, caption, text, QMessageBox::NoButton, owner), m_text(text)
    {
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addItem(new QSpacerItem(CaptionWidth(caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                          grid->rowCount(), 0, 1, grid->columnCount());
    }

protected:
    // The box has taken its size when its own handling of the event returns.
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        FitText();
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect frame = frameGeometry();
        if (owner && owner->isVisible())
            frame.moveCenter(owner->frameGeometry().center());
        else if (const QScreen* screen = this->screen())
            frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // QMessageBox sizes itself again at every layout request, breaking a
    // text wider than half the screen at a width of its own, inside words.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::LayoutRequest)
            return QMessageBox::event(event);
        const bool handled = QDialog::event(event);
        FitText();
        return handled;
    }

private:
    // The text's lines are shown as they are, each on one row; only a box
    // wider than the screen breaks the lines too wide for it, by the rules
    // of Japanese text. Changes nothing when the box fits already, so that
    // the layout request it makes ends there.
    void FitText()
    {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QScreen* screen = this->screen();
        if (!label || !screen)
            return;
        if (label->wordWrap())
            label->setWordWrap(false);
        const QFontMetrics metrics(label->font());
        const int besideText = layout()->totalMinimumSize().width() - LongestLine(label->text(), metrics);
        const int room = screen->availableGeometry().width() - (frameGeometry().width() - width()) - besideText;
        const QString shown = LongestLine(m_text, metrics) > room ? BreakLongLines(m_text, metrics, room) : m_text;
        if (label->text() != shown)
            label->setText(shown);
        setFixedSize(layout()->totalMinimumSize());
    }

    static int LongestLine(const QString& text, const QFontMetrics& metrics)
    {
        int longest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            longest = std::max(longest, metrics.horizontalAdvance(line));
        return longest;
    }

    const QString m_text;
};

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

    CMessageBox box(IconOf(kind), GetCaptionText(), message.text, owner);
    box.setTextFormat(Qt::PlainText);
    box.setFont(DialogFont());
    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const ButtonChoice& choice : ButtonsOf(kind)) {
        QPushButton* button = box.addButton(ButtonText(choice.text), choice.role);
        if (answers.empty())
            box.setDefaultButton(button);
        answers.emplace_back(button, choice.answer);
    }
    box.exec();
    for (const auto& [button, answer] : answers) {
        if (button == box.clickedButton())
            return answer;
    }
    return PassiveAnswer(kind);
}

}  // namespace

int CaptionWidth(const QString& caption)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    return metrics.horizontalAdvance(caption) + kTitleBarControls * metrics.height();
}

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
