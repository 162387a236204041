// The texts of the string table as the user interface shows them.
#pragma once

#include <QString>

// Text 200, the wizard title: the caption of every message box and dialog.
QString GetCaptionText();
// The text of id; empty for an id without text.
QString GetMessageText(int id);

// The buttons of the sheet, the message boxes and the dialogs.
enum class StandardButton { Back, Next, Finish, Cancel, Ok, Retry, Yes, No };
// Its text, as a Japanese system shows it, or its translation.
QString ButtonText(StandardButton button);

// A message as a message box shows it: its id and its text, loaded or
// formatted from the id.
struct MessageText {
    int id = 0;
    QString text;
};

MessageText Message(int id);
// The text of id with its "%d" filled in (219, 220, 221, 240).
MessageText Message(int id, int number);
// The text of id with its "%s" filled in (226, 236, 237, 238, 239).
MessageText Message(int id, const QString& argument);
