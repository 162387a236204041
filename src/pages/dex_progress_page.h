// The base of the two rights progress pages: a worker page that is itself
// the progress sink handed to the rights components, with the progress bar
// that the sink moves.
#pragma once

#include "pages/worker_page.h"
#include "interfaces/dex_progress_sink.h"

#include <cstdint>

class QProgressBar;

class CDexProgressPage : public CWorkerPage, public CUncountedProgressSink {
    Q_OBJECT

public:
    // Worker thread, called by a rights component: waits while the Cancel
    // question is open; 1 (stop) once the user has cancelled; a value up to
    // 100 moves the bar and answers 0; 101 answers 1; larger values answer 0
    // and leave the bar alone.
    std::int32_t OnProgress(std::int32_t value) override;

protected:
    CDexProgressPage(int templateId, int progressId, CWizardContext& context, IWizardHost& host);

    QProgressBar* m_ctlProgress;
};
