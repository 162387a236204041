// kvbackupwiz_logged: the wizard program as users run it, with the message
// log hook installed, for the tests that start the program as a process.
#include "app/kv_backup_app.h"
#include "message_log.h"

int main(int argc, char** argv)
{
    InstallMessageLogFromEnvironment();
    return RunKvBackupWizard(argc, argv);
}
