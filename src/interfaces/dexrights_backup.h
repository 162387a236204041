// The rights-backup component of the Korvale application: saves the licences
// of the rights store into a rights backup file (rights_backup_file.h).
#pragma once

#include "platform/com.h"

class IDexProgressSink;

// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A03}
constexpr CLSID CLSID_DexRightsBackup = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x03}};
// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A14}
constexpr IID IID_IDexRightsBackup = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x14}};

class IDexRightsBackup : public IUnknown {
public:
    // Writes the store's licences into the file at path (drive form, UTF-16,
    // zero-terminated), replacing it. Progress from 0 to 100 goes to sink
    // (asked for interface *sinkIid; may be null) on the calling thread; a
    // non-zero answer stops the backup with E_ABORT and no file left. S_OK
    // once the file holds the licences; DEXRIGHTS_E_STORE when the store
    // cannot be read, DEXRIGHTS_E_WRITE when the file cannot be written
    // (also when it is read-only).
    virtual HRESULT Backup(const char16_t* path, const IID* sinkIid, IDexProgressSink* sink) = 0;

protected:
    ~IDexRightsBackup() = default;
};
