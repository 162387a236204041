#include "app/kv_backup_app.h"

#include "app/information_options.h"
#include "app/kv_backup_wiz.h"
#include "pages/message_box.h"
#include "platform/drive_map.h"
#include "pages/wizard_language.h"
#include "platform/execution_state.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>

#include <optional>
#include <utility>

CKvBackupApp::CKvBackupApp(QString commandLine) : m_lpCmdLine(std::move(commandLine)) {}

bool CKvBackupApp::InitInstance()
{
    // Never waited on, never owned: holding the name marks that the program
    // runs, for the Korvale application and for a second copy of this one.
    // Without it the program could run beside either, so a name that cannot
    // be taken at all ends the program too.
    switch (m_hMutex.Create(platform::kKorvaleMutexName)) {
    case platform::NamedMutex::Result::AlreadyExists:
        ErrorBox(nullptr, Message(202));
        m_hMutex.Close();
        return false;
    case platform::NamedMutex::Result::Failed:
        ErrorBox(nullptr, Message(238, QString::fromStdString(platform::RuntimeDir())));
        return false;
    case platform::NamedMutex::Result::Created:
        break;
    }
    // An empty map would make every drive look missing: the cause is named instead.
    if (const std::string fault = platform::DriveMapFault(); !fault.empty()) {
        ErrorBox(nullptr, Message(241, QString::fromStdString(fault)));
        m_hMutex.Close();
        return false;
    }
    SetDialogBkColor();
    platform::SetThreadExecutionState(platform::ES_CONTINUOUS | platform::ES_SYSTEM_REQUIRED |
                                      platform::ES_DISPLAY_REQUIRED);
    CKvBackupWiz sheet(m_lpCmdLine);
    sheet.exec();
    return false;
}

int CKvBackupApp::ExitInstance()
{
    m_hMutex.Close();
    platform::SetThreadExecutionState(platform::ES_CONTINUOUS);
    return 0;
}

void CKvBackupApp::SetDialogBkColor()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(palette);
}

QString CommandLineOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments.join(QLatin1Char(' '));
}

int RunKvBackupWizard(int argc, char** argv)
{
    if (const std::optional<int> answered = AnswerInformationOption(argc, argv))
        return *answered;
    // Taken before QApplication removes the arguments it knows itself.
    const QString commandLine = CommandLineOf(argc, argv);
    QApplication application(argc, argv);
    // Without its translation the wizard speaks Japanese: nothing to report.
    InstallTranslations(LanguageOfEnvironment());
    // The desktop entry of the installed wizard, for the window's icon and name.
    QApplication::setDesktopFileName(QStringLiteral(KV_APP_ID));
    CKvBackupApp app(commandLine);
    app.InitInstance();
    return app.ExitInstance();
}
