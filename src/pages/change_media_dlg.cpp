/*
 * Between two volumes this modal dialog asks for the drive of the next one, for a backup as well
 * as a restore. The constructor lays out the controls, while the texts and the drive list wait for
 * the first showing, when the context's mode and volume number are read. A selection goes into
 * m_strDrive and sets the sizing limits in the context, but the context's drive root is left alone
 * here: it keeps naming the drive in use.
 */
#include "pages/change_media_dlg.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/dialog_units.h"
#include "pages/drive_group.h"
#include "pages/drive_list.h"
#include "pages/mount_watcher.h"
#include "platform/volume_info.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Dialog units, like the rectangles below. Cancel runs from x 183 to 233 and so ends 14 units
// before the right edge.
constexpr int kWidth = 247;
constexpr int kHeight = 129;

QLabel* AddLine(QWidget& dialog, int id, int x, int y)
{
    auto* line = new QLabel(&dialog);
    line->setObjectName(QString::number(id));
    // Plain text keeps Qt from reading anything in a message as markup.
    line->setTextFormat(Qt::PlainText);
    line->setGeometry(DialogUnits(dialog.font()).ToPixels(x, y, 210, 13));
    return line;
}

QPushButton* AddButton(QWidget& dialog, int id, const QString& text, int x)
{
    auto* button = new QPushButton(text, &dialog);
    button->setObjectName(QString::number(id));
    button->setGeometry(DialogUnits(dialog.font()).ToPixels(x, 105, 50, 14));
    return button;
}

}  // namespace

// A caption and a frame, no system menu and no close button.
CChangeMediaDlg::CChangeMediaDlg(CWizardContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_context(context)
{
    // The font comes first: the dialog's size and the rectangles of the lines and buttons are
    // computed from it.
    setFont(DialogFont());
    setFixedSize(DialogUnits(font()).ToPixels(kWidth, kHeight));
    setWindowTitle(GetCaptionText());
    m_stcFirstLine = AddLine(*this, kFirstLineId, 18, 18);
    const DriveGroup group = AddDriveGroup(*this, 18, 56);
    m_cboDrive = group.list;
    m_stcVolumeName = group.volumeName;
    m_stcSecondLine = AddLine(*this, kSecondLineId, 19, 38);
    QPushButton* cancel = AddButton(*this, IDCANCEL, ButtonText(StandardButton::Cancel), 183);
    QPushButton* ok = AddButton(*this, IDOK, ButtonText(StandardButton::Ok), 127);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cboDrive, &QComboBox::activated, this, &CChangeMediaDlg::OnSelEndOk);
    connect(group.mounts, &MountWatcher::mountsChanged, this, &CChangeMediaDlg::OnDrivesChanged);
}

int CChangeMediaDlg::DoModal()
{
    // Escape rejects a QDialog as well, so it also comes back as IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CChangeMediaDlg::showEvent(QShowEvent* event)
{
    // Qt sends a show event at each showing; the flag keeps a later one from refilling the list
    // and losing the choice.
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

// A CD-ROM drive is no removable drive here: it is asked for by its drive
// letter, not by changing the medium.
void CChangeMediaDlg::OnInitDialog()
{
    m_strDrive = m_context.GetDriveRoot();
    const bool removable = platform::GetDriveType(m_strDrive) == DRIVE_REMOVABLE;
    const int volume = m_context.GetVolume();
    // GetVolume() is still the volume just handled. In a restore at volume 2, the first line is
    // given 2 and the second 3; the backup texts take no number.
    if (m_context.m_bRestoreMode) {
        m_stcFirstLine->setText(Message(219, volume).text);
        m_stcSecondLine->setText(Message(removable ? 220 : 221, volume + 1).text);
    } else {
        m_stcFirstLine->setText(Message(218).text);
        m_stcSecondLine->setText(Message(removable ? 215 : 216).text);
    }

    FillDriveList(*m_cboDrive, ListedCdRoms(), DriveInUse());
    TakeSelection();
}

CdRomDrives CChangeMediaDlg::ListedCdRoms() const
{
    // Filling and refreshing both ask here, so a mount change cannot bring CD-ROM drives into a
    // backup's list.
    return m_context.m_bRestoreMode ? CdRomDrives::Listed : CdRomDrives::LeftOut;
}

DrivePreselection CChangeMediaDlg::DriveInUse() const
{
    const std::string root = m_context.GetDriveRoot();
    // An empty root has no front character to read; '\0' stands in and matches no drive letter.
    // The lambda holds the character by value, so it may outlive this call.
    const char inUse = root.empty() ? '\0' : root.front();
    return [inUse](char letter, int) { return letter == inUse; };
}

// A medium inserted, removed or swapped while the dialog is up.
void CChangeMediaDlg::OnDrivesChanged()
{
    if (RefreshDriveList(*m_cboDrive, ListedCdRoms(), DriveInUse()))
        TakeSelection();
}

void CChangeMediaDlg::OnSelEndOk()
{
    TakeSelection();
}

void CChangeMediaDlg::TakeSelection()
{
    m_strDrive = SelectedDriveRoot(*m_cboDrive);
    // The limits change with the selection and do not wait for OK, so a caller has to read the
    // margin again after the dialog closes, even after Cancel.
    SetSizingFromDrive(m_context, m_strDrive);
    ShowVolumePath(*m_stcVolumeName, m_strDrive, m_context.GetVolumePrefix(), m_context.GetVolume() + 1);
}
