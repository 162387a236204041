/*
 * Logs which page's worker failed to stop and for how long it was waited for, then ends the
 * process without any cleanup.
 */
#include "app/worker_left_running.h"

#include "context/wizard_context.h"
#include "pages/worker_page.h"
#include "platform/state_log.h"

#include <chrono>
#include <cstdlib>
#include <string>

void EndWithWorkerLeftRunning(int pageId)
{
    // The cast drops fractions of a second, so a wait of 2500 ms would be logged as 2 s.
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(CWorkerPage::kWorkerWait);
    platform::AppendStateLog(CWizardContext::kRunLog, "the wizard ended at once: the worker of page " +
                                                          std::to_string(pageId) + " had not stopped " +
                                                          std::to_string(waited.count()) + " s after it was told to");
    std::_Exit(kExitWorkerLeftRunning);
}
