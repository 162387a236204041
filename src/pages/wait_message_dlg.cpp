#include "pages/wait_message_dlg.h"

#include "pages/main_window.h"
#include "pages/dialog_units.h"

#include <QCoreApplication>
#include <QLabel>

namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 60;
constexpr int kMessageHeight = 55;

}  // namespace

// A caption and a frame, no system menu and no close button.
CWaitMessageDlg::CWaitMessageDlg(QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_pOwner(owner)
{
    setFont(DialogFont());
    const DialogUnits units(font());
    setFixedSize(units.ToPixels(kWidth, kHeight));
    setWindowTitle(tr("キャプションが設定されていません"));
    m_stMessage = new QLabel(tr("メッセージが設定されていません。"), this);
    m_stMessage->setObjectName(QString::number(kMessageId));
    m_stMessage->setTextFormat(Qt::PlainText);
    m_stMessage->setAlignment(Qt::AlignCenter);
    m_stMessage->setGeometry(units.ToPixels(0, 0, kWidth, kMessageHeight));
}

void CWaitMessageDlg::ShowMessage(const QString& message, const QString& caption)
{
    if (!m_bCreated) {
        QWidget* owner = m_pOwner ? m_pOwner : GetMainWindow();
        setParent(owner, windowFlags());
        create();
        OnInitDialog();
        m_bCreated = true;
    }
    setWindowTitle(caption);
    show();
    m_stMessage->setText(message);
    m_stMessage->show();
    // The page may go on working on this thread without returning to the
    // event loop: the window is drawn now. User input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool CWaitMessageDlg::HideMessage()
{
    hide();
    m_bCreated = false;
    return true;
}

void CWaitMessageDlg::reject()
{}

void CWaitMessageDlg::OnInitDialog()
{
    if (QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
}
