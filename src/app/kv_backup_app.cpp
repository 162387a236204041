#include "app/kv_backup_app.h"

#include "app/kv_backup_wiz.h"
#include "app/message_box.h"
#include "platform/execution_state.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>

#include <utility>

CKvBackupApp::CKvBackupApp(QString commandLine) : m_lpCmdLine(std::move(commandLine)) {}

bool CKvBackupApp::InitInstance()
{
    // Never waited on, never owned: holding the name marks that the program
    // runs, for the Korvale application and for a second copy of this one.
    if (m_hMutex.Create(platform::kKorvaleMutexName) == platform::NamedMutex::Result::AlreadyExists) {
        ErrorBox(nullptr, Message(202));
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
