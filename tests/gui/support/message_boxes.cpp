/*
 * Polls every 10 ms for a visible modal QMessageBox, records it as a SeenBox and ends it with a
 * click, so that the program's blocked call can return. Queued answers are used in order, one for
 * each box, whichever box turns up. The box-text helpers and SeenBox::Describe share one
 * formatter, so a test compares expected and recorded boxes as plain strings. The owner flag and
 * the answer given are recorded but are not part of that string.
 */
#include "support/message_boxes.h"

#include <QAbstractButton>
#include <QApplication>

namespace guitest {

namespace {

const QString kCaption = QStringLiteral("コルヴェール・バックアップウィザード");

QString IconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return QStringLiteral("error");
    case QMessageBox::Warning:
        return QStringLiteral("warning");
    case QMessageBox::Question:
        return QStringLiteral("question");
    case QMessageBox::Information:
        return QStringLiteral("information");
    default:
        return QStringLiteral("no icon");
    }
}

QString Describe(QMessageBox::Icon icon, const QString& caption, const QString& text, const QStringList& buttons)
{
    // One arg() call with all four strings fills the markers in a single pass, so a "%1" inside a
    // box text is not replaced. Buttons はい(Y) and いいえ(N) appear as [はい(Y)|いいえ(N)].
    return QStringLiteral("%1 box \"%2\" [%3] captioned \"%4\"")
        .arg(IconName(icon), text, buttons.join(QLatin1Char('|')), caption);
}

// Removes every '&', so "はい(&Y)" compares equal to "はい(Y)".
QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

}  // namespace

QString SeenBox::Describe() const
{
    // The namespace is needed: inside the member, plain Describe would find the member itself.
    return guitest::Describe(icon, caption, text, buttons);
}

QString ErrorBoxText(const QString& text)
{
    return Describe(QMessageBox::Critical, kCaption, text, {QStringLiteral("OK")});
}

QString WarningBoxText(const QString& text)
{
    return Describe(QMessageBox::Warning, kCaption, text, {QStringLiteral("OK")});
}

QString QuestionBoxText(const QString& text)
{
    return Describe(QMessageBox::Question, kCaption, text, {QStringLiteral("はい(Y)"), QStringLiteral("いいえ(N)")});
}

QString WarningQuestionBoxText(const QString& text)
{
    return Describe(QMessageBox::Warning, kCaption, text, {QStringLiteral("はい(Y)"), QStringLiteral("いいえ(N)")});
}

QString WarningRetryBoxText(const QString& text)
{
    return Describe(QMessageBox::Warning, kCaption, text, {QStringLiteral("再試行(R)"), QStringLiteral("キャンセル")});
}

MessageBoxes::MessageBoxes()
{
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxes::Poll);
    m_timer.start(10);
}

void MessageBoxes::Answer(const QString& button)
{
    m_answers << button;
}

QString MessageBoxes::Descriptions() const
{
    QStringList descriptions;
    for (const SeenBox& box : m_seen)
        descriptions << box.Describe();
    return descriptions.join(QLatin1Char('\n'));
}

void MessageBoxes::Poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // Runs before the fields are read, so whatever it changes in the box is what gets recorded.
    if (m_inspector)
        m_inspector(*box);
    SeenBox seen;
    seen.icon = box->icon();
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.owned = box->parentWidget() != nullptr;
    QAbstractButton* toClick = nullptr;
    // An answer is used up even when no button of this box matches it; the box then counts as
    // unexpected.
    const QString wanted = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    for (QAbstractButton* button : box->buttons()) {
        seen.buttons << Plain(button->text());
        if (Plain(button->text()) == wanted)
            toClick = button;
    }
    if (!toClick) {
        seen.answer = QStringLiteral("(unexpected box, closed)");
        toClick = box->buttons().isEmpty() ? nullptr : box->buttons().constLast();
    } else {
        seen.answer = wanted;
    }
    // Recorded before the click, because click() runs the connected handlers before it returns.
    m_seen << seen;
    if (toClick)
        toClick->click();
    else
        box->reject();
}

}  // namespace guitest
