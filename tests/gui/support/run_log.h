// The wizard's log (CWizardContext::kRunLog in the state folder, which the
// test folder holds) as the tests read it.
#pragma once

#include <QString>
#include <QStringList>

namespace guitest {

// The text of a system error, as a logged line ends with it.
QString ErrorText(int error);

// The texts of the log's lines, each without its time stamp; a line
// without one is kept whole behind a mark, so that it cannot pass.
QStringList LoggedTexts();

// "" when the log holds one line, of a run that failed (prefix), naming
// file and ending with ending; else what is wrong with it.
QString CheckRunFailureLogged(const QString& prefix, const QString& file, const QString& ending);
// The same, ending with ": " and the text of a system error.
QString CheckRunFailureLogged(const QString& prefix, const QString& file, int error);

}  // namespace guitest
