// An IArchiveSink that records every call and answers as a test scripts it.
#pragma once

#include "archive/archive_sink.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct SinkCall {
    std::string op;
    int n;
    std::string path;
    std::uint64_t bytes;
};

class RecordingSink final : public IArchiveSink {
public:
    // Answers Go unless a test sets answer; answer sees the call being made.
    std::function<SinkAnswer(const SinkCall&)> answer;
    std::vector<SinkCall> calls;
    // Whether the bytes on the medium and verified are recorded too, as
    // "BytesOnMedium" and "BytesVerified" with n 0 and no path.
    bool countsBytes = false;

    // The calls of one operation, in order.
    std::vector<SinkCall> Calls(const std::string& op) const;
    // The operation names in order, e.g. "BeginVolume BeginFile FileDone ...".
    std::string Trace() const;

    SinkAnswer OnBeginVolume(int n, const std::string& p, std::uint64_t b) override
    {
        return Record("BeginVolume", n, p, b);
    }
    SinkAnswer OnVolumeDone(int n, const std::string& p, std::uint64_t b) override
    {
        return Record("VolumeDone", n, p, b);
    }
    SinkAnswer OnArchiveDone(int n, const std::string& p, std::uint64_t b) override
    {
        return Record("ArchiveDone", n, p, b);
    }
    SinkAnswer OnBeginFile(int n, const std::string& p, std::uint64_t b) override
    {
        return Record("BeginFile", n, p, b);
    }
    SinkAnswer OnFileProgress(int n, const std::string& p, std::uint64_t b) override
    {
        return Record("FileProgress", n, p, b);
    }
    SinkAnswer OnFileDone(int n, const std::string& p, std::uint64_t b) override { return Record("FileDone", n, p, b); }
    SinkAnswer OnFileVerified(int n, const std::string& p, std::uint64_t b) override
    {
        return Record("FileVerified", n, p, b);
    }
    SinkAnswer OnFileError(int n, const std::string& p, std::uint64_t b) override
    {
        return Record("FileError", n, p, b);
    }
    SinkAnswer OnBytesOnMedium(std::uint64_t b) override
    {
        return countsBytes ? Record("BytesOnMedium", 0, {}, b) : SinkAnswer::Go;
    }
    SinkAnswer OnBytesVerified(std::uint64_t b) override
    {
        return countsBytes ? Record("BytesVerified", 0, {}, b) : SinkAnswer::Go;
    }

private:
    SinkAnswer Record(const char* op, int n, const std::string& path, std::uint64_t bytes);
};

// A RecordingSink answer for writing: each volume ends after pieces pieces.
std::function<SinkAnswer(const SinkCall&)> PiecesPerVolume(int pieces);

}  // namespace testsupport
