#include "archive/prepared_file.h"

#include "archive/stored_path.h"
#include "platform/codepage.h"
#include "platform/file_system.h"

#include <cstring>

PreparedFile PrepareFile(const std::string& path, std::string& cp932)
{
    // The attributes kept beside the file are read when its first piece is
    // written: one lookup per file keeps a long inventory near the cost of
    // stat alone.
    PreparedFile prepared;
    platform::FileInfo info;
    // A device, FIFO or socket in a file's place is never read.
    prepared.found = platform::LookUpFile(path, info) && info.regular;
    if (!prepared.found)
        return prepared;
    prepared.size = info.size;
    prepared.readable = info.readable;
    prepared.storable = platform::Utf8ToCp932(path, cp932);
    prepared.fits = prepared.storable && cp932.size() <= std::size_t(kMaxStoredPath);
    if (!prepared.fits)
        return prepared;
    FILE_RECORD& record = prepared.record;
    std::memcpy(record.szSignature, kRecordSignature, 4);
    record.dwAttributes = info.attributes;
    record.ftCreation = info.creation;
    record.ftLastAccess = info.lastAccess;
    record.ftLastWrite = info.lastWrite;
    stored_path::SetField(record.szPath, cp932);
    return prepared;
}
