/*
 * Reads the log path once and gives the message box hook its own copy, so later environment
 * changes have no effect.
 */
#include "message_log.h"

#include "pages/message_box.h"

#include <QFile>
#include <QString>

void InstallMessageLogFromEnvironment()
{
    const QString path = qEnvironmentVariable(kMessageLogVariable);
    // A variable set but empty also installs no hook.
    if (path.isEmpty())
        return;
    SetMessageBoxHook([path](MessageKind kind, const MessageText& message) {
        QFile log(path);
        // If the open fails, the message goes unlogged but is still answered.
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QString text = message.text;
            text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            log.write(QString::number(message.id).toUtf8() + '\t' + text.toUtf8() + '\n');
        }
        return PassiveAnswer(kind);
    });
}
