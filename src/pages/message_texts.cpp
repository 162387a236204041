#include "pages/message_texts.h"

#include "res/string_table.h"

namespace {

// The texts hold one placeholder each and no "%%", so filling in is a plain
// replacement; the argument is taken as it is (a path may hold a '%').
QString FillIn(int id, const char* placeholder, const QString& argument)
{
    QString text = GetMessageText(id);
    const qsizetype at = text.indexOf(QLatin1String(placeholder));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

}  // namespace

QString GetCaptionText()
{
    return GetMessageText(string_table::kCaption);
}

QString GetMessageText(int id)
{
    const std::string_view text = string_table::Find(id);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

MessageText Message(int id)
{
    return {id, GetMessageText(id)};
}

MessageText Message(int id, int number)
{
    return {id, FillIn(id, "%d", QString::number(number))};
}

MessageText Message(int id, const QString& argument)
{
    return {id, FillIn(id, "%s", argument)};
}
