// SIGINT, SIGTERM and SIGHUP during a command that writes (create, extract):
// the first one asks the run to stop at its next step, so that it removes
// what it has not finished (the unverified volume, its temporaries) and says
// what it did; a second one ends the process at once. The exit status after
// a signal is 128 + its number, as a shell reports a process the signal
// ended.
#pragma once

#include <string>

namespace cli {

// From now on the three signals ask the run to stop; a system call they
// interrupt fails with EINTR instead of going on.
void CatchStopSignals();
// The signal that asked the run to stop; 0 while none has.
int StopSignal();
inline bool StopAsked()
{
    return StopSignal() != 0;
}
// "SIGINT", "SIGTERM" or "SIGHUP".
std::string StopSignalName();
// 128 + the signal's number.
int ExitStatusAfterStop();

}  // namespace cli
