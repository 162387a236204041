/*
 * Turns an archive result code or a file exception into a SetResult; the archive's error text is
 * fetched only when the code is a failure.
 */
#include "backupset/set_result.h"

#include "archive/backup_archive.h"
#include "platform/file.h"

SetResult SetResult::FromArchive(HRESULT code, const CBackupArchive& archive)
{
    SetResult result;
    result.code = code;
    if (FAILED(code))
        result.text = archive.GetErrorText();
    return result;
}

SetResult SetResult::FromFileException(const platform::FileException& e)
{
    return SetResult{kFileFailed, e.Error(), e.what(), {}};
}
