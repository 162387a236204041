#include "app/kv_backup_wiz.h"

#include "pages/message_box.h"
#include "pages/message_texts.h"
#include "app/worker_left_running.h"
#include "pages/backup_complete_page.h"
#include "pages/backup_dex_complete_page.h"
#include "pages/backup_dex_progress_page.h"
#include "pages/backup_file_open_page.h"
#include "pages/backup_progress_page.h"
#include "pages/backup_start_page.h"
#include "pages/dialog_units.h"
#include "pages/kv_backup_page.h"
#include "pages/main_window.h"
#include "pages/restore_complete_page.h"
#include "pages/restore_dex_complete_page.h"
#include "pages/restore_dex_progress_page.h"
#include "pages/restore_file_open_page.h"
#include "pages/restore_progress_page.h"
#include "pages/restore_start_page.h"
#include "pages/worker_page.h"

#include <QAbstractButton>
#include <QEvent>
#include <QList>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

// Whether hide() holds widget or one of its parents below sheet out of
// sight. (Until the sheet is first shown, isVisibleTo() counts every control
// as hidden.)
bool HiddenIn(const QWidget* widget, const QWidget* sheet)
{
    for (; widget && widget != sheet; widget = widget->parentWidget()) {
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    }
    return false;
}

}  // namespace

CKvBackupWiz::CKvBackupWiz(const QString& commandLine, QWidget* parent)
    : QWizard(parent),
      m_pageMode(std::make_unique<CKvBackupPage>(*this, *this)),
      m_pageBackupStart(std::make_unique<CBackupStartPage>(*this, *this)),
      m_pageBackupFileOpen(std::make_unique<CBackupFileOpenPage>(*this, *this)),
      m_pageBackupProgress(std::make_unique<CBackupProgressPage>(*this, *this)),
      m_pageBackupDexProgress(std::make_unique<CBackupDexProgressPage>(*this, *this)),
      m_pageBackupDexComplete(std::make_unique<CBackupDexCompletePage>(*this, *this)),
      m_pageBackupComplete(std::make_unique<CBackupCompletePage>(*this, *this)),
      m_pageRestoreStart(std::make_unique<CRestoreStartPage>(*this, *this)),
      m_pageRestoreFileOpen(std::make_unique<CRestoreFileOpenPage>(*this, *this)),
      m_pageRestoreProgress(std::make_unique<CRestoreProgressPage>(*this, *this)),
      m_pageRestoreComplete(std::make_unique<CRestoreCompletePage>(*this, *this)),
      m_pageRestoreDexProgress(std::make_unique<CRestoreDexProgressPage>(*this, *this)),
      m_pageRestoreDexComplete(std::make_unique<CRestoreDexCompletePage>(*this, *this))
{
    SetMainWindow(this);
    setWizardStyle(QWizard::ClassicStyle);
    setFont(DialogFont());
    // Pages keep what the user chose when he goes back; Back clears nothing.
    setOption(QWizard::IndependentPages, true);
    setWindowTitle(::GetCaptionText());
    // A dialog of fixed size: a title bar with its menu and close button
    // only, whatever a window system would add by itself.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                     QWizard::CancelButton});
    setButtonText(QWizard::BackButton, ButtonText(StandardButton::Back));
    setButtonText(QWizard::NextButton, ButtonText(StandardButton::Next));
    setButtonText(QWizard::FinishButton, ButtonText(StandardButton::Finish));
    setButtonText(QWizard::CancelButton, ButtonText(StandardButton::Cancel));
    // Return presses the default button, Next or Finish as QWizard sets it,
    // wherever the focus is: a button with the focus does not take its place.
    for (QWizard::WizardButton which :
         {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton}) {
        if (auto* push = qobject_cast<QPushButton*>(button(which)))
            push->setAutoDefault(false);
    }

    // Next and Back ask the page first; the sheet then moves itself.
    disconnect(button(QWizard::NextButton), SIGNAL(clicked()), this, SLOT(next()));
    disconnect(button(QWizard::BackButton), SIGNAL(clicked()), this, SLOT(back()));
    connect(button(QWizard::NextButton), &QAbstractButton::clicked, this, &CKvBackupWiz::OnNextClicked);
    connect(button(QWizard::BackButton), &QAbstractButton::clicked, this, &CKvBackupWiz::OnBackClicked);
    connect(this, &QWizard::currentIdChanged, this, &CKvBackupWiz::OnCurrentIdChanged);

    if (!commandLine.contains(QLatin1String("/recovery"), Qt::CaseSensitive)) {
        for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
                 m_pageMode.get(),
                 m_pageBackupStart.get(),
                 m_pageBackupDexProgress.get(),
                 m_pageBackupDexComplete.get(),
                 m_pageBackupFileOpen.get(),
                 m_pageBackupProgress.get(),
                 m_pageBackupComplete.get(),
                 m_pageRestoreStart.get(),
                 m_pageRestoreFileOpen.get(),
                 m_pageRestoreProgress.get(),
             })
            AddPage(*page);
    } else {
        SetRightsOnly(true);
        SetRightsFile("");
    }
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             m_pageRestoreComplete.get(),
             m_pageRestoreDexProgress.get(),
             m_pageRestoreDexComplete.get(),
         })
        AddPage(*page);
    setStartId(m_arrPageOrder.front());
}

// Every worker has ended before the first page goes; one that still runs
// after the wait its page allows ends the program, before anything it may use
// is freed. The pages then go before the QWizard base: each leaves its parent
// as it goes, and QWizard does not touch its pages when it is destroyed.
CKvBackupWiz::~CKvBackupWiz()
{
    for (int id : pageIds())
        if (auto* worker = qobject_cast<CWorkerPage*>(page(id)); worker && !worker->OnDestroy())
            EndWithWorkerLeftRunning(id);
    if (GetMainWindow() == this)
        SetMainWindow(nullptr);
}

CKvBackupWiz* CKvBackupWiz::GetMainWnd()
{
    return qobject_cast<CKvBackupWiz*>(GetMainWindow());
}

QString CKvBackupWiz::GetCaptionText() const
{
    return ::GetCaptionText();
}

QString CKvBackupWiz::GetMessageText(int id) const
{
    return ::GetMessageText(id);
}

QAbstractButton* CKvBackupWiz::GetButton(int id) const
{
    switch (id) {
    case ID_WIZBACK:
        return button(QWizard::BackButton);
    case ID_WIZNEXT:
        return button(QWizard::NextButton);
    case ID_WIZFINISH:
        return button(QWizard::FinishButton);
    case IDCANCEL:
        return button(QWizard::CancelButton);
    default:
        return nullptr;
    }
}

CPropertyPage* CKvBackupWiz::GetActivePage() const
{
    return static_cast<CPropertyPage*>(currentPage());
}

void CKvBackupWiz::PostClose()
{
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

int CKvBackupWiz::nextId() const
{
    if (m_move && m_move->from == currentId())
        return m_move->to;
    // No page after a last page: the wizard makes Finish its default button.
    if (const CPropertyPage* page = GetActivePage(); page && page->IsLastPage())
        return -1;
    return NeighbourInOrder(currentId(), +1);
}

void CKvBackupWiz::reject()
{
    CPropertyPage* page = GetActivePage();
    if (page && !page->QueryClose())
        return;
    QWizard::reject();
}

// The pages all have the size of their template: the sheet takes the size
// that fits them, once the first one is in place, and keeps it.
void CKvBackupWiz::showEvent(QShowEvent* event)
{
    const bool first = !m_bSized;
    if (first) {
        setFixedSize(sizeHint());
        m_bSized = true;
    }
    QWizard::showEvent(event);
    // The first page was activated before its controls were shown, when
    // none of them could take the focus.
    if (first)
        FocusFirstControl();
}

// A window system that maximizes a window whatever its size limits (a
// Wayland compositor may) is answered with the normal state.
void CKvBackupWiz::changeEvent(QEvent* event)
{
    QWizard::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
}

void CKvBackupWiz::AddPage(CPropertyPage& page)
{
    setPage(page.GetTemplateId(), &page);
    m_arrPageOrder.push_back(page.GetTemplateId());
}

void CKvBackupWiz::OnCurrentIdChanged(int id)
{
    // Pages passed on the way back to an earlier one are not activated.
    if (id < 0 || (m_move && m_move->to != id))
        return;
    if (CPropertyPage* page = GetActivePage()) {
        page->Activate();
        if (page == GetActivePage())
            FocusFirstControl();
    }
}

// A page's activation may disable Next for a while, which passes the focus
// on to Cancel: the focus goes where QWizard puts it on a new page, to the
// page's first control that takes Tab, else to Next or Finish, else nowhere.
void CKvBackupWiz::FocusFirstControl()
{
    QWidget* page = currentPage();
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !HiddenIn(w, this)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    for (QWizard::WizardButton which : {QWizard::NextButton, QWizard::FinishButton}) {
        if (QAbstractButton* candidate = button(which); !HiddenIn(candidate, this) && candidate->isEnabled()) {
            candidate->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
}

void CKvBackupWiz::OnNextClicked()
{
    if (CPropertyPage* page = GetActivePage()) {
        const int answer = page->OnWizardNext();
        MoveTo(answer ? answer : NeighbourInOrder(currentId(), +1));
    }
}

void CKvBackupWiz::OnBackClicked()
{
    if (CPropertyPage* page = GetActivePage()) {
        const int answer = page->OnWizardBack();
        MoveTo(answer ? answer : NeighbourInOrder(currentId(), -1));
    }
}

void CKvBackupWiz::MoveTo(int target)
{
    const int from = currentId();
    if (target == from || !page(target) || !GetActivePage()->OnKillActive())
        return;
    m_move = Move{from, target};
    if (visitedIds().contains(target)) {
        while (currentId() != target)
            back();
    } else {
        next();
    }
    m_move.reset();
}

int CKvBackupWiz::NeighbourInOrder(int id, int step) const
{
    const auto it = std::find(m_arrPageOrder.begin(), m_arrPageOrder.end(), id);
    if (it == m_arrPageOrder.end())
        return -1;
    const auto index = (it - m_arrPageOrder.begin()) + step;
    return index >= 0 && index < std::ssize(m_arrPageOrder) ? m_arrPageOrder[std::size_t(index)] : -1;
}
