// kvwizsnap: shows the wizard as kvbackupwiz does, on the current Qt
// platform (QT_QPA_PLATFORM=offscreen where there is no display), saves a
// picture of its first page and ends. Message boxes the first page shows are
// printed on stderr and answered with their passive answer.
//
//   kvwizsnap OUTPUT.png [COMMAND LINE...]
#include "app/kv_backup_app.h"
#include "app/kv_backup_wiz.h"
#include "pages/message_box.h"
#include "pages/wizard_language.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: kvwizsnap OUTPUT.png [COMMAND LINE...]\n", stderr);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString commandLine = CommandLineOf(argc - 1, argv + 1);
    QApplication application(argc, argv);
    InstallTranslations(LanguageOfEnvironment());
    SetMessageBoxHook([](MessageKind kind, const MessageText& message) {
        std::fprintf(stderr, "message %d: %s\n", message.id, message.text.toUtf8().constData());
        return PassiveAnswer(kind);
    });

    CKvBackupApp::SetDialogBkColor();
    CKvBackupWiz sheet(commandLine);
    sheet.show();
    if (!sheet.grab().save(output, "PNG")) {
        std::fprintf(stderr, "kvwizsnap: cannot write %s\n", output.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
