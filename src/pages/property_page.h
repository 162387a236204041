// The base of every wizard page. A page is built like a dialog template:
// bitmap 130 drawn at the top left in its own size, the title line (control 1012)
// and the page's controls placed in dialog units of the dialog font. The
// sheet calls the hooks:
//   OnInitDialog   once, when the page becomes active for the first time
//   OnSetActive    each time the page becomes active (after OnInitDialog)
//   OnKillActive   before the wizard leaves the page by Next or Back;
//                  false keeps it
//   OnWizardNext   Next pressed; OnWizardBack  Back pressed: 0 moves in the
//                  sheet's order, the id of another page of the sheet moves
//                  there, any other value (the page's own id) stays
//   OnQueryCancel  Cancel, Esc, the close button or a posted close request;
//                  false keeps the wizard open
// Every control that is reached from outside has its control id as object
// name ("1007", "1012").
#pragma once

#include "pages/message_texts.h"
#include "pages/wizard_host.h"

#include <QPixmap>
#include <QWizardPage>

class CWizardContext;
class QLabel;
class QRadioButton;

class CPropertyPage : public QWizardPage {
    Q_OBJECT

public:
    static constexpr int kTitleId = 1012;

    // The page works on the context of the sheet that holds it, through
    // host; both outlive it.
    CPropertyPage(int templateId, CWizardContext& context, IWizardHost& host);

    int GetTemplateId() const { return m_nTemplateId; }

    // Called by the sheet when the page has become the current one.
    void Activate();

    virtual void OnInitDialog();
    virtual void OnSetActive() {}
    virtual bool OnKillActive() { return true; }
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    virtual bool OnQueryCancel() { return true; }

    // What the sheet asks on Cancel, Esc, the close button or a posted close
    // request. While the sheet's Cancel button is disabled these do nothing,
    // as the button does, unless the page has asked to close itself; else
    // OnQueryCancel decides.
    bool QueryClose();

    // A last page ends its branch: the sheet goes nowhere after it, so
    // Finish is the default button, which Return presses.
    virtual bool IsLastPage() const { return false; }

protected:
    CWizardContext& GetContext() const { return m_context; }
    IWizardHost& GetHost() const { return m_host; }
    // The sheet's buttons by id (ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH,
    // IDCANCEL).
    void EnableSheetButton(int id, bool enable) const;
    void ShowSheetButton(int id, bool show) const;
    // The buttons of a last page: Back and Cancel disabled, Next hidden,
    // Finish shown.
    void ShowFinishOnly() const;

    // Controls of the template. Geometry in dialog units; id 0 for a
    // control nothing reaches.
    QLabel* AddTitle(const QString& text);
    QLabel* AddStatic(int id, const QString& text, int x, int y, int width, int height);
    QRadioButton* AddRadioButton(int id, const QString& text, int x, int y, int width, int height);

    // The convention of a page that may end the wizard: Cancel asks message
    // 207 unless the page has asked to close itself.
    bool QueryCancelUnlessQuitting();
    // Shows the error, marks the page as quitting and asks the sheet to
    // close once the current handler has returned.
    void CloseAfterError(const MessageText& message);

    void paintEvent(QPaintEvent* event) override;

    QLabel* m_stcTitle = nullptr;
    bool m_bQuitting = false;

private:
    void Place(QWidget* control, int id, int x, int y, int width, int height);

    const int m_nTemplateId;
    CWizardContext& m_context;
    IWizardHost& m_host;
    const QPixmap m_picture;
    bool m_bInitialized = false;
};
