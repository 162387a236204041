#include "pages/message_texts.h"

#include "res/string_table.h"

#include <QCoreApplication>

#include <array>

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

// The table's texts end in a NUL, as translate takes them.
QString GetMessageText(int id)
{
    const std::string_view text = string_table::Find(id);
    return text.empty() ? QString() : QCoreApplication::translate("MessageText", text.data());
}

QString ButtonText(StandardButton button)
{
    static constexpr std::array<const char*, 8> kTexts{
        QT_TRANSLATE_NOOP("Button", "< 戻る(&B)"), QT_TRANSLATE_NOOP("Button", "次へ(&N) >"),
        QT_TRANSLATE_NOOP("Button", "完了"),       QT_TRANSLATE_NOOP("Button", "キャンセル"),
        QT_TRANSLATE_NOOP("Button", "OK"),         QT_TRANSLATE_NOOP("Button", "再試行(&R)"),
        QT_TRANSLATE_NOOP("Button", "はい(&Y)"),   QT_TRANSLATE_NOOP("Button", "いいえ(&N)"),
    };
    return QCoreApplication::translate("Button", kTexts[std::size_t(button)]);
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
