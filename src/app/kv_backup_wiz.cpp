#include "app/kv_backup_wiz.h"

#include "app/message_box.h"
#include "app/message_texts.h"
#include "pages/dialog_units.h"

#include <QAbstractButton>
#include <QList>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

CKvBackupWiz* g_pMainWnd = nullptr;

}  // namespace

CKvBackupWiz::CKvBackupWiz(const QString& commandLine, QWidget* parent) : QWizard(parent)
{
    g_pMainWnd = this;
    setWizardStyle(QWizard::ClassicStyle);
    setFont(DialogFont());
    // Pages keep what the user chose when he goes back; Back clears nothing.
    setOption(QWizard::IndependentPages, true);
    setWindowTitle(::GetCaptionText());
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                     QWizard::CancelButton});
    setButtonText(QWizard::BackButton, QStringLiteral("< 戻る(&B)"));
    setButtonText(QWizard::NextButton, QStringLiteral("次へ(&N) >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完了"));
    setButtonText(QWizard::CancelButton, QStringLiteral("キャンセル"));

    // Next and Back ask the page first; the sheet then moves itself.
    disconnect(button(QWizard::NextButton), SIGNAL(clicked()), this, SLOT(next()));
    disconnect(button(QWizard::BackButton), SIGNAL(clicked()), this, SLOT(back()));
    connect(button(QWizard::NextButton), &QAbstractButton::clicked, this, &CKvBackupWiz::OnNextClicked);
    connect(button(QWizard::BackButton), &QAbstractButton::clicked, this, &CKvBackupWiz::OnBackClicked);
    connect(this, &QWizard::currentIdChanged, this, &CKvBackupWiz::OnCurrentIdChanged);

    if (!commandLine.contains(QLatin1String("/recovery"), Qt::CaseSensitive)) {
        for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
                 &m_pageMode,
                 &m_pageBackupStart,
                 &m_pageBackupDexProgress,
                 &m_pageBackupDexComplete,
                 &m_pageBackupFileOpen,
                 &m_pageBackupProgress,
                 &m_pageBackupComplete,
                 &m_pageRestoreStart,
                 &m_pageRestoreFileOpen,
                 &m_pageRestoreProgress,
             })
            AddPage(*page);
    } else {
        SetRightsOnly(true);
        SetRightsFile("");
    }
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             &m_pageRestoreComplete,
             &m_pageRestoreDexProgress,
             &m_pageRestoreDexComplete,
         })
        AddPage(*page);
    setStartId(m_arrPageOrder.front());
}

// The pages are members, destroyed before the QWizard base: each leaves its
// parent as it goes, and QWizard does not touch its pages when it is
// destroyed.
CKvBackupWiz::~CKvBackupWiz()
{
    if (g_pMainWnd == this)
        g_pMainWnd = nullptr;
}

CKvBackupWiz* CKvBackupWiz::GetMainWnd()
{
    return g_pMainWnd;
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
    if (!m_bSized) {
        setFixedSize(sizeHint());
        m_bSized = true;
    }
    QWizard::showEvent(event);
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
    if (CPropertyPage* page = GetActivePage())
        page->Activate();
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
