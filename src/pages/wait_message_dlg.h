// Dialog 133: a small window without buttons that asks the user to wait
// while a page works. Shown centred over the wizard; gone after HideMessage
// or when the object is destroyed, never by the user (Esc, the window
// system's close), as a page may serve the window's events while it works.
#pragma once

#include <QDialog>

class QLabel;

class CWaitMessageDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 133;
    static constexpr int kMessageId = 1017;

    // owner: null for the program's main window, the wizard sheet.
    explicit CWaitMessageDlg(QWidget* owner = nullptr);

    // Shows the window with these texts; only replaces them when it is shown
    // already.
    void ShowMessage(const QString& message, const QString& caption);
    // Takes the window down; it can be shown again.
    bool HideMessage();

    // Esc and closing the window leave it up.
    void reject() override;

private:
    void OnInitDialog();

    QWidget* m_pOwner;
    QLabel* m_stMessage;
    bool m_bCreated = false;
};
