// The application object: makes sure the Korvale application (or another
// copy of this program) is not running, keeps the system awake, runs the
// wizard and undoes all that when the wizard has closed.
#pragma once

#include "platform/named_mutex.h"

#include <QString>

class CKvBackupApp {
public:
    // commandLine: the program's arguments joined by blanks, unparsed.
    explicit CKvBackupApp(QString commandLine);

    // Runs the wizard, or shows message 202 when the mutex is taken, 238
    // when it cannot be made (no runtime folder of this user) and 241 when
    // drives.ini exists but cannot be read. Always false: the program ends
    // after it.
    bool InitInstance();
    // The process exit code.
    int ExitInstance();

    // The colours of every page and dialog: white background, black text.
    static void SetDialogBkColor();

private:
    QString m_lpCmdLine;
    platform::NamedMutex m_hMutex;
};

// The command line as the program got it: argv[1..] joined by blanks.
QString CommandLineOf(int argc, char** argv);

// The whole program: the application, the application object's start-up and
// shutdown; the process exit code.
int RunKvBackupWizard(int argc, char** argv);
