// How a run over a whole backup set ended, with the failure's text.
#pragma once

#include "archive/result_codes.h"

#include <string>

class CBackupArchive;
namespace platform {
class FileException;
}

struct SetResult {
    // kLastVolume: the set was written and verified, or read and flushed.
    // kStopped: a sink call or the caller stopped the run. Else the archive's
    // failure code, or kFileFailed.
    HRESULT code = kLastVolume;
    // The errno value of a failed file operation; 0 when none failed.
    int error = 0;
    // What failed, naming the file and the system error where one is known;
    // empty on success and when a sink call stopped the run.
    std::string text;
    // Writing: the unfinished volume that the run deleted after its failure
    // or stop; empty when it deleted none.
    std::string removedVolume;

    bool Complete() const { return code == kLastVolume; }

    // The archive's result with its error text.
    static SetResult FromArchive(HRESULT code, const CBackupArchive& archive);
    static SetResult FromFileException(const platform::FileException& e);
};
