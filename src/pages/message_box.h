// The five kinds of message box the program shows: the icon and buttons of
// each, the wizard title as caption, Japanese button texts. Each returns the
// answer as MessageBox does (IDOK, IDCANCEL, IDRETRY, IDYES, IDNO).
#pragma once

#include "pages/message_texts.h"

#include <functional>

class QString;
class QWidget;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class MessageKind {
    Error,            // error icon, OK
    Warning,          // exclamation icon, OK
    WarningRetry,     // exclamation icon, Retry and Cancel
    WarningQuestion,  // exclamation icon, Yes and No
    Question,         // question icon, Yes and No
};

// owner: the window that reports, or null for a box of its own.
int ErrorBox(QWidget* owner, const MessageText& message);
int WarningBox(QWidget* owner, const MessageText& message);
int WarningRetryBox(QWidget* owner, const MessageText& message);
int WarningQuestionBox(QWidget* owner, const MessageText& message);
int QuestionBox(QWidget* owner, const MessageText& message);

// Takes the place of every message box of the process: the hook is given
// what the box would show and returns its answer. An empty hook restores the
// boxes.
using MessageBoxHook = std::function<int(MessageKind kind, const MessageText& message)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The width in pixels that a window needs to show caption whole in its title
// bar: the text in a bold application font beside the window system's icon
// and buttons. Message boxes are at least that wide.
int CaptionWidth(const QString& caption);

// The answer that does nothing further: OK, Cancel or No.
int PassiveAnswer(MessageKind kind);
