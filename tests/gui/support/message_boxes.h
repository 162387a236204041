// Answers the message boxes the program shows while a test drives it: a
// timer polls for the active modal message box, records what it says and
// clicks the button the test named. A box that no answer was queued for is
// recorded as unexpected and closed with its last button, so that a test
// fails instead of hanging.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

namespace guitest {

// What a message box showed, in one line that a test compares whole.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QStringList buttons;  // texts without their mnemonic marker '&'
    bool owned = false;   // it has an owner window
    QString answer;       // the button clicked

    QString Describe() const;
};

// The description of a box of the program, caption and button texts as
// every box of that kind has them.
QString ErrorBoxText(const QString& text);
QString WarningBoxText(const QString& text);
QString QuestionBoxText(const QString& text);
QString WarningQuestionBoxText(const QString& text);
QString WarningRetryBoxText(const QString& text);

class MessageBoxes : public QObject {
    Q_OBJECT

public:
    MessageBoxes();

    // Queues the answer for the next box: the button with this text.
    void Answer(const QString& button);
    const QList<SeenBox>& Seen() const { return m_seen; }
    // Describe() of every box seen, one line each, in order.
    QString Descriptions() const;
    // Whether every queued answer has been given.
    bool AllAnswered() const { return m_answers.isEmpty(); }
    // Called with each box before it is answered.
    void Inspect(std::function<void(QMessageBox&)> inspector) { m_inspector = std::move(inspector); }

private:
    void Poll();

    QTimer m_timer;
    QStringList m_answers;
    std::function<void(QMessageBox&)> m_inspector;
    QList<SeenBox> m_seen;
};

}  // namespace guitest
