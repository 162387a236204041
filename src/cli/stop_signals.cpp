/*
 * The handler records the first stop signal in one flag, and the functions below derive the
 * signal's number, name and exit status from it, so they agree.
 */
#include "cli/stop_signals.h"

#include <csignal>

#include <unistd.h>

namespace cli {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal)
{
    // A set flag means a second signal: _exit may be called in a handler and skips destructors and
    // atexit functions, so SIGINT (2) ends with 130.
    if (g_stopSignal != 0)
        ::_exit(128 + signal);
    g_stopSignal = signal;
}

}  // namespace

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for the terminal or a command returns.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int StopSignal()
{
    return g_stopSignal;
}

std::string StopSignalName()
{
    switch (g_stopSignal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(int(g_stopSignal));
    }
}

int ExitStatusAfterStop()
{
    return 128 + int(g_stopSignal);
}

}  // namespace cli
