// The end of the program when the sheet goes while the worker of one of its
// pages still runs after the wait its page allows (CWorkerPage::kWorkerWait).
// A worker blocked that long (a flush of a large volume on a slow stick, a
// rights server that does not answer) may resume at any moment, and would
// then run into the pages and the context, which the sheet is about to free.
// So nothing is freed: the program writes one line to the wizard's log and
// ends at once, without running a destructor, as a killed process ends.
//
// What the runs write is made to survive a killed process: a restored file is
// the old one or the new one, whole, and the next run overwrites a temporary
// left behind; the music database rolls back from its journal when it is next
// opened. The system releases the named mutex's lock and the sleep inhibitor
// with the process. The log line is written, unbuffered, before the end.
#pragma once

// The exit status of a wizard that ended so; the wizard ends with 0
// otherwise, whatever its runs did.
inline constexpr int kExitWorkerLeftRunning = 1;

// Appends to the wizard's log that the worker of the page with dialog id
// pageId has not stopped, and ends the process with kExitWorkerLeftRunning.
[[noreturn]] void EndWithWorkerLeftRunning(int pageId);
