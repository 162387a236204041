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
    // Answers 1 unless a test sets answer; answer sees the call being made.
    std::function<int(const SinkCall&)> answer;
    std::vector<SinkCall> calls;

    // The calls of one operation, in order.
    std::vector<SinkCall> Calls(const std::string& op) const;
    // The operation names in order, e.g. "BeginVolume BeginFile FileDone ...".
    std::string Trace() const;

    int OnBeginVolume(int n, const std::string& p, std::uint64_t b) override { return Record("BeginVolume", n, p, b); }
    int OnVolumeDone(int n, const std::string& p, std::uint64_t b) override { return Record("VolumeDone", n, p, b); }
    int OnArchiveDone(int n, const std::string& p, std::uint64_t b) override { return Record("ArchiveDone", n, p, b); }
    int OnBeginFile(int n, const std::string& p, std::uint64_t b) override { return Record("BeginFile", n, p, b); }
    int OnFileProgress(int n, const std::string& p, std::uint64_t b) override { return Record("FileProgress", n, p, b); }
    int OnFileDone(int n, const std::string& p, std::uint64_t b) override { return Record("FileDone", n, p, b); }
    int OnFileVerified(int n, const std::string& p, std::uint64_t b) override { return Record("FileVerified", n, p, b); }
    int OnFileError(int n, const std::string& p, std::uint64_t b) override { return Record("FileError", n, p, b); }

private:
    int Record(const char* op, int n, const std::string& path, std::uint64_t bytes);
};

}  // namespace testsupport
