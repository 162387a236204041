// The wizard sheet: the program's only top-level window, the owner of the
// wizard pages and, as its second base, the wizard context they share.
//
// The command line chooses the pages: normal mode has the mode page and the
// backup and restore branches, "/recovery" anywhere in it (case-sensitive)
// only the end of a restore. The sheet moves through its pages in the order
// they were added, except where a page's Next or Back handler names another
// page.
//
// The sheet owns its pages. Before any of them goes it stops the worker of
// every page that has one, so that no worker calls into a page that is being
// destroyed; a worker that does not stop in time ends the program
// (app/worker_left_running.h).
#pragma once

#include "app/message_box.h"
#include "app/wizard_context.h"
#include "platform/win_types.h"

#include <QWizard>

#include <memory>
#include <optional>
#include <vector>

class CBackupCompletePage;
class CBackupDexCompletePage;
class CBackupDexProgressPage;
class CBackupFileOpenPage;
class CBackupProgressPage;
class CBackupStartPage;
class CKvBackupPage;
class CPropertyPage;
class CRestoreCompletePage;
class CRestoreDexCompletePage;
class CRestoreDexProgressPage;
class CRestoreFileOpenPage;
class CRestoreProgressPage;
class CRestoreStartPage;
class QAbstractButton;

// Ids of the sheet's buttons, as GetButton takes them (Cancel is IDCANCEL, 2).
constexpr int ID_WIZBACK = 12323;
constexpr int ID_WIZNEXT = 12324;
constexpr int ID_WIZFINISH = 12325;

class CKvBackupWiz : public QWizard, public CWizardContext {
    Q_OBJECT

public:
    explicit CKvBackupWiz(const QString& commandLine, QWidget* parent = nullptr);
    ~CKvBackupWiz() override;

    // The sheet that exists, the program's main window; null when none does.
    static CKvBackupWiz* GetMainWnd();

    QString GetCaptionText() const;
    QString GetMessageText(int id) const;

    void SetFreeMargin(DWORD bytes) { m_dwFreeMargin = bytes; }
    DWORD GetFreeMargin() const { return m_dwFreeMargin; }
    void SetMaxVolumeSize(DWORD bytes) { m_dwMaxVolumeSize = bytes; }
    DWORD GetMaxVolumeSize() const { return m_dwMaxVolumeSize; }
    void SetRequiredSize(DWORD bytes) { m_dwRequiredSize = bytes; }
    DWORD GetRequiredSize() const { return m_dwRequiredSize; }

    // The button of a sheet id (ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH,
    // IDCANCEL); null for any other id.
    QAbstractButton* GetButton(int id) const;
    // The ids of the pages in the sheet's order.
    const std::vector<int>& GetPageOrder() const { return m_arrPageOrder; }
    CPropertyPage* GetActivePage() const;

    // Asks the sheet to close as the close button does, once the handler
    // that asks has returned. Safe to call from any thread.
    void PostClose();
    // Presses Next as the button does, also while it is disabled: how a
    // progress page's worker moves the wizard on once it has succeeded.
    void PressNextButton() { OnNextClicked(); }

    // Sheet order: the page after the current one, -1 after the last and
    // on a last page (CPropertyPage::IsLastPage).
    int nextId() const override;
    // Cancel, Esc and closing the window: the current page decides
    // (CPropertyPage::QueryClose).
    void reject() override;

    // Whether the user chose to restore on the mode page.
    bool m_bRestoreMode = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddPage(CPropertyPage& page);
    void OnCurrentIdChanged(int id);
    void OnNextClicked();
    void OnBackClicked();
    // Moves to page target: back through the pages visited when it is one
    // of them, else forward to it.
    void MoveTo(int target);
    int NeighbourInOrder(int id, int step) const;

    // Destroyed in reverse order, after the destructor has stopped the
    // workers and before the context.
    std::unique_ptr<CKvBackupPage> m_pageMode;
    std::unique_ptr<CBackupStartPage> m_pageBackupStart;
    std::unique_ptr<CBackupFileOpenPage> m_pageBackupFileOpen;
    std::unique_ptr<CBackupProgressPage> m_pageBackupProgress;
    std::unique_ptr<CBackupDexProgressPage> m_pageBackupDexProgress;
    std::unique_ptr<CBackupDexCompletePage> m_pageBackupDexComplete;
    std::unique_ptr<CBackupCompletePage> m_pageBackupComplete;
    std::unique_ptr<CRestoreStartPage> m_pageRestoreStart;
    std::unique_ptr<CRestoreFileOpenPage> m_pageRestoreFileOpen;
    std::unique_ptr<CRestoreProgressPage> m_pageRestoreProgress;
    std::unique_ptr<CRestoreCompletePage> m_pageRestoreComplete;
    std::unique_ptr<CRestoreDexProgressPage> m_pageRestoreDexProgress;
    std::unique_ptr<CRestoreDexCompletePage> m_pageRestoreDexComplete;

    DWORD m_dwFreeMargin = 0;
    DWORD m_dwMaxVolumeSize = 0x7FFFFFFF;
    DWORD m_dwRequiredSize = 0;

    std::vector<int> m_arrPageOrder;
    struct Move {
        int from;
        int to;
    };
    std::optional<Move> m_move;  // a move in progress
    bool m_bSized = false;
};
