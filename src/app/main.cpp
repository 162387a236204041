// kvbackupwiz: the Korvale Backup Wizard. "/recovery" anywhere in the command
// line runs only the end of a restore: the rights restore; --help and
// --version print and end before the wizard starts.
#include "app/kv_backup_app.h"

int main(int argc, char** argv)
{
    return RunKvBackupWizard(argc, argv);
}
