// kvbackupwiz: the Korvale Backup Wizard. "/recovery" anywhere in the command
// line runs only the end of a restore: the rights restore.
#include "app/kv_backup_app.h"
#include "app/message_log.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Taken before QApplication removes the arguments it knows itself.
    const QString commandLine = CommandLineOf(argc, argv);
    QApplication application(argc, argv);
    InstallMessageLogFromEnvironment();

    CKvBackupApp app(commandLine);
    app.InitInstance();
    return app.ExitInstance();
}
