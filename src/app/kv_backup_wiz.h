// The wizard sheet: the program's only top-level window, the owner of the
// wizard pages and, as its second base, the wizard context they share. Each
// page reaches the sheet itself only as its IWizardHost.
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

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/wizard_host.h"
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

class CKvBackupWiz : public QWizard, public CWizardContext, public IWizardHost {
    Q_OBJECT

public:
    explicit CKvBackupWiz(const QString& commandLine, QWidget* parent = nullptr);
    ~CKvBackupWiz() override;

    // The sheet that exists, the program's main window; null when none does.
    static CKvBackupWiz* GetMainWnd();

    QString GetCaptionText() const;
    QString GetMessageText(int id) const;

    QAbstractButton* GetButton(int id) const override;
    // The ids of the pages in the sheet's order.
    const std::vector<int>& GetPageOrder() const { return m_arrPageOrder; }
    CPropertyPage* GetActivePage() const;

    void PostClose() override;
    void PressNextButton() override { OnNextClicked(); }

    // Sheet order: the page after the current one, -1 after the last and
    // on a last page (CPropertyPage::IsLastPage).
    int nextId() const override;
    // Cancel, Esc and closing the window: the current page decides
    // (CPropertyPage::QueryClose).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void AddPage(CPropertyPage& page);
    void OnCurrentIdChanged(int id);
    void FocusFirstControl();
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

    std::vector<int> m_arrPageOrder;
    struct Move {
        int from;
        int to;
    };
    std::optional<Move> m_move;  // a move in progress
    bool m_bSized = false;
};
