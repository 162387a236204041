// Dialog 134: asks the user of a running backup or restore for the next
// medium or another drive. Two lines say what happened and what to do, the
// drive list preselects the drive in use, and the label names the volume that
// comes next. Choosing a drive sets the sheet's sizing limits for the next
// volume at once; they stay also when the user cancels. The caller reads the
// chosen root with GetDrive after OK and checks it itself.
#pragma once

#include "pages/drive_list.h"

#include <QDialog>

#include <string>

class CWizardContext;
class QComboBox;
class QLabel;

class CChangeMediaDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 134;
    static constexpr int kFirstLineId = 1019;
    static constexpr int kSecondLineId = 1018;

    // context: the run's, which outlives the dialog; parent: the sheet.
    CChangeMediaDlg(CWizardContext& context, QWidget* parent);

    // IDOK or IDCANCEL.
    int DoModal();
    std::string GetDrive() const { return m_strDrive; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnSelEndOk();
    void OnDrivesChanged();
    CdRomDrives ListedCdRoms() const;
    DrivePreselection DriveInUse() const;
    // Root of the selected drive into m_strDrive, sizing limits, label.
    void TakeSelection();

    CWizardContext& m_context;
    QLabel* m_stcSecondLine;
    QLabel* m_stcFirstLine;
    QComboBox* m_cboDrive;
    QLabel* m_stcVolumeName;
    std::string m_strDrive;
    bool m_bInitialized = false;
};
