/*
 * Appends each sink call to a list before asking the test's answer function, so that function sees
 * an entry already recorded; queries later filter or join the list.
 */
#include "support/recording_sink.h"

namespace testsupport {

SinkAnswer RecordingSink::Record(const char* op, int n, const std::string& path, std::uint64_t bytes)
{
    calls.push_back({op, n, path, bytes});
    return answer ? answer(calls.back()) : SinkAnswer::Go;
}

std::vector<SinkCall> RecordingSink::Calls(const std::string& op) const
{
    std::vector<SinkCall> found;
    for (const SinkCall& call : calls)
        if (call.op == op)
            found.push_back(call);
    return found;
}

std::string RecordingSink::Trace() const
{
    std::string trace;
    for (const SinkCall& call : calls)
        trace += (trace.empty() ? "" : " ") + call.op;
    return trace;
}

std::function<SinkAnswer(const SinkCall&)> PiecesPerVolume(int pieces)
{
    // The count lives in the closure and restarts at BeginVolume: with pieces 2, the third
    // BeginFile makes it 3 and gets NextVolume.
    return [pieces, inVolume = 0](const SinkCall& call) mutable {
        if (call.op == "BeginVolume")
            inVolume = 0;
        return call.op == "BeginFile" && ++inVolume > pieces ? SinkAnswer::NextVolume : SinkAnswer::Go;
    };
}

}  // namespace testsupport
