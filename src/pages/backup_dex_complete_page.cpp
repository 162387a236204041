#include "pages/backup_dex_complete_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/backup_copy.h"
#include "pages/live_wait.h"
#include "pages/wait_message_dlg.h"
#include "platform/file.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>

#include <string>
#include <vector>

namespace {

constexpr DWORD kRequiredSizeReserve = 2048;

// The size of the file at path, low 32 bits; 0 when it does not open.
DWORD MeasuredSize(const std::string& path)
{
    platform::File file;
    if (!file.Open(path, platform::File::Mode::Read))
        return 0;
    return DWORD(file.GetLength());
}

// The inventory names each file it left out as "path: reason", the reason in
// English and without ": ".
QString PathOf(const std::string& leftOut)
{
    const std::size_t separator = leftOut.rfind(": ");
    return QString::fromStdString(separator == std::string::npos ? leftOut : leftOut.substr(0, separator));
}

// What the page prepares behind the wait dialog.
struct Inventory {
    BackupCopy copy = BackupCopy::Failed;
    DWORD rightsSize = 0;
    bool listed = false;
};

// Only a copy made now is measured and listed: without a database there is
// nothing to open, and a copy that cannot be made ends the wizard.
Inventory TakeInventory(CWizardContext& context, const std::string& database, const std::string& copy)
{
    Inventory inventory;
    inventory.copy = UpdateBackupCopy(database, copy);
    if (inventory.copy != BackupCopy::Made)
        return inventory;
    context.SetDatabasePath(copy);
    inventory.rightsSize = MeasuredSize(context.GetRightsFile()) + MeasuredSize(context.GetDatabasePath());
    context.SetRequiredSize(inventory.rightsSize + kRequiredSizeReserve);
    inventory.listed = context.BuildBackupList();
    return inventory;
}

QLabel* CentredVertically(QLabel* label)
{
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

CBackupDexCompletePage::CBackupDexCompletePage(CWizardContext& context, IWizardHost& host)
    : CPropertyPage(IDD, context, host)
{
    AddTitle(tr("バックアップデータの選択"));
    // The template's rectangles overlap by a few units (the text into the
    // first choice, each choice into the size line below it); here each ends
    // before the next begins.
    AddStatic(0,
              tr("権利情報のバックアップファイルの作成が完了しました。\n\n\n"
                 "音楽データを含めずに、権利情報のみをバックアップすることも可能です。"),
              75, 42, 213, 42);
    m_ctlAllData = AddRadioButton(kAllDataChoice, tr("権利情報と音楽データをバックアップする"), 75, 84, 134, 16);
    m_ctlRightsOnly = AddRadioButton(kRightsOnlyChoice, tr("権利情報をバックアップする"), 75, 124, 98, 16);
    m_stcSizeCaption = CentredVertically(AddStatic(0, tr("必要な容量 ："), 85, 101, 43, 19));
    m_stcAllDataSize = CentredVertically(AddStatic(kAllDataSizeId, QStringLiteral("00000 MB"), 130, 101, 39, 20));
    CentredVertically(AddStatic(0, tr("必要な容量 ："), 85, 141, 43, 20));
    m_stcRightsSize = CentredVertically(AddStatic(kRightsSizeId, QStringLiteral("00000 MB"), 130, 141, 39, 20));
    CentredVertically(AddStatic(0, tr("続行するには [次へ] ボタンをクリックしてください。"), 75, 176, 210, 16));
}

// A screen reader tells each choice with the space it needs, which the page
// shows beside it.
void CBackupDexCompletePage::DescribeChoices()
{
    const QString caption = m_stcSizeCaption->text() + QLatin1Char(' ');
    m_ctlAllData->setAccessibleDescription(caption + m_stcAllDataSize->text());
    m_ctlRightsOnly->setAccessibleDescription(caption + m_stcRightsSize->text());
}

// Runs once per wizard run while the wait dialog is up: going back to this
// page keeps the sizes and the list. On a failure the wait dialog stays up
// behind the error and goes with its object.
//
// The copy, the measuring and the list take long on a large database, so
// they run on a thread of their own while this thread serves the window
// (RunServingEvents) and the wait dialog is drawn. The user can act on
// nothing of the wizard meanwhile: the page, Back, Next and Cancel (and so
// Esc and closing the window, CPropertyPage::QueryClose) are disabled.
// Nothing those events reach touches the context or the files the work
// uses: the drive lists of the other pages follow the mounts only while
// they are shown, the rights backup's worker waits for this page to be
// shown, and nothing has asked the sheet to close.
void CBackupDexCompletePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();

    CWizardContext& context = GetContext();
    // No size is shown until it has been measured.
    m_stcRightsSize->clear();
    m_stcAllDataSize->clear();
    CWaitMessageDlg waitDlg;
    waitDlg.ShowMessage(GetMessageText(212), GetCaptionText());

    const std::string dir = context.GetUserDataDir();
    const std::string database = dir + "Packages\\VtData.mdb";
    const std::string copy = dir + "Backup\\VtData.mdb";
    Inventory inventory;
    {
        const IWizardHost& host = GetHost();
        const DisabledWhileWaiting blocked(
            {this, host.GetButton(ID_WIZBACK), host.GetButton(ID_WIZNEXT), host.GetButton(IDCANCEL)});
        RunServingEvents([&] { inventory = TakeInventory(context, database, copy); });
    }
    switch (inventory.copy) {
    case BackupCopy::Made:
        break;
    case BackupCopy::NoSource:
        CloseAfterError(Message(203));
        return;
    case BackupCopy::Failed:
        CloseAfterError(Message(239, QString::fromStdString(copy)));
        return;
    }
    m_stcRightsSize->setText(QString::asprintf("%.1f MB", double(inventory.rightsSize) * (1.0 / 1048576)));

    if (!inventory.listed) {
        CloseAfterError(Message(203));
        return;
    }
    m_stcAllDataSize->setText(QStringLiteral("%1 MB").arg(context.GetBackupSize() >> 20));
    DescribeChoices();
    waitDlg.HideMessage();
    m_ctlAllData->setChecked(true);
    WarnOfLeftOutFiles();
}

// A page that failed to prepare the backup offers no way on.
void CBackupDexCompletePage::OnSetActive()
{
    EnableSheetButton(ID_WIZBACK, false);
    EnableSheetButton(ID_WIZNEXT, !m_bQuitting);
    EnableSheetButton(IDCANCEL, true);
}

bool CBackupDexCompletePage::OnQueryCancel()
{
    return QueryCancelUnlessQuitting();
}

int CBackupDexCompletePage::OnWizardNext()
{
    GetContext().SetRightsOnly(!m_ctlAllData->isChecked());
    return CPropertyPage::OnWizardNext();
}

// The list of a backup holds only names that code page 932 can hold, in 259
// bytes, of files below 2 GiB: the user learns which files the backup will
// not have.
void CBackupDexCompletePage::WarnOfLeftOutFiles()
{
    const std::vector<std::string>& leftOut = GetContext().GetLeftOutFiles();
    if (leftOut.empty())
        return;
    QStringList lines;
    for (std::size_t i = 0; i < leftOut.size() && i < std::size_t(kListedLeftOutFiles); ++i)
        lines << PathOf(leftOut[i]);
    if (leftOut.size() > std::size_t(kListedLeftOutFiles))
        lines << tr("ほか %1 個").arg(leftOut.size() - std::size_t(kListedLeftOutFiles));
    WarningBox(this, Message(237, lines.join(QLatin1Char('\n'))));
}
