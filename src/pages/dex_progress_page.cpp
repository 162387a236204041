#include "pages/dex_progress_page.h"

#include <QProgressBar>

#include <algorithm>

CDexProgressPage::CDexProgressPage(int templateId, int progressId, CWizardContext& context, IWizardHost& host)
    : CWorkerPage(templateId, context, host), m_ctlProgress(AddProgressBar(progressId, 75, 103, 210, 13))
{
}

std::int32_t CDexProgressPage::OnProgress(std::int32_t value)
{
    WaitWhilePaused();
    if (m_bCancelled)
        return 1;
    if (value <= 100) {
        // As a progress bar takes a position: held within its range.
        // Not run: the page went away, and the component is told to stop.
        const bool shown = RunOnUiThread([bar = m_ctlProgress, value] {
            bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
        });
        return shown ? 0 : 1;
    }
    return value == 101 ? 1 : 0;
}
