/*
 * Reads the wizard's log from the state folder, strips the time stamps and checks that it holds
 * exactly one failure line. The checks return a description of the mismatch rather than a bool, so
 * a test can compare with "" and show the reason.
 */
#include "support/run_log.h"

#include "context/wizard_context.h"
#include "platform/state_log.h"

#include <QRegularExpression>

#include <cstring>
#include <fstream>
#include <string>

namespace guitest {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QStringList LoggedTexts()
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} (.*)$"));
    QStringList texts;
    std::ifstream log(platform::StateLogPath(CWizardContext::kRunLog));
    for (std::string line; std::getline(log, line);) {
        const QString text = QString::fromStdString(line);
        const QRegularExpressionMatch match = stamp.match(text);
        // A stamped line "YYYY-MM-DD HH:MM:SS text" gives "text"; the mark on other lines breaks
        // the prefix check.
        texts << (match.hasMatch() ? match.captured(1) : QStringLiteral("(no time stamp) ") + text);
    }
    return texts;
}

QString CheckRunFailureLogged(const QString& prefix, const QString& file, const QString& ending)
{
    const QStringList texts = LoggedTexts();
    // A missing or empty log ends here as "0 lines logged".
    if (texts.size() != 1)
        return QStringLiteral("%1 lines logged: %2").arg(texts.size()).arg(texts.join(QStringLiteral(" | ")));
    const QString& text = texts.front();
    if (!text.startsWith(prefix) || !text.contains(file) || !text.endsWith(ending))
        return QStringLiteral("logged \"%1\", wanted \"%2...%3...%4\"").arg(text, prefix, file, ending);
    return QString();
}

QString CheckRunFailureLogged(const QString& prefix, const QString& file, int error)
{
    // For ENOENT in the C locale the line must end with ": No such file or directory".
    return CheckRunFailureLogged(prefix, file, QStringLiteral(": ") + ErrorText(error));
}

}  // namespace guitest
