// How the rights components reach the caller's progress sink: asked for the
// interface the caller named, told each step, listened to for a stop.
#pragma once

#include "interfaces/dex_progress_sink.h"

#include <cstdint>

class ProgressReport {
public:
    // A null sink reports to nobody. A sink that does not answer for *iid
    // (or an iid other than the progress sink's) leaves Usable() false.
    ProgressReport(const IID* iid, IDexProgressSink* sink)
    {
        if (!sink)
            return;
        void* object = nullptr;
        if (iid && *iid == IID_IDexProgressSink && SUCCEEDED(sink->QueryInterface(*iid, &object)) && object)
            m_pSink = static_cast<IDexProgressSink*>(object);
        else
            m_bUsable = false;
    }
    ~ProgressReport()
    {
        if (m_pSink)
            m_pSink->Release();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    bool Usable() const { return m_bUsable; }
    // False when the sink asks to stop.
    bool Step(std::int32_t value) { return !m_pSink || m_pSink->OnProgress(value) == 0; }
    // Asks only whether to go on, leaving the bar where it is: a value past
    // its range, answered 0 unless the sink asks to stop.
    bool StillWanted() { return Step(kStillWorking); }

    static constexpr std::int32_t kStillWorking = 102;

private:
    IDexProgressSink* m_pSink = nullptr;
    bool m_bUsable = true;
};
