// The rights-restore component of the Korvale application: authenticates the
// licences of a rights backup file with the rights server and puts them back
// into the rights store.
//
// The server is the registry value AuthServer of the rights key
// (rights_store.h), an http or https address. Without it the licences are
// authenticated on this machine, which always succeeds.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quor Corporation\Korvale\DexRights]
//   AuthServer=https://auth.example.com/rights
//
// The exchange (rights_authentication.h) is one POST of form data: the
// caller's name and the licence ids. 200 authenticates, 401 and 403 refuse;
// the answer, form data too, may name an address ("url") that the caller
// opens in the browser for the next step of the authentication.
#pragma once

#include "platform/com.h"

#include <cstdint>

class IDexProgressSink;

// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A04}
constexpr CLSID CLSID_DexRightsRestore = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x04}};
// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A15}
constexpr IID IID_IDexRightsRestore = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x15}};

class IDexRightsRestore : public IUnknown {
public:
    // Whether the file at path (drive form, UTF-16) is a usable rights backup
    // file: S_OK with the number of its licences in *licences, else
    // DEXRIGHTS_E_BADBACKUP. Nothing is changed.
    virtual HRESULT CheckBackup(const char16_t* path, std::int32_t* licences) = 0;

    // Authenticates the licences of the rights backup file at path and, once
    // the server has accepted them, makes them the licences of the store.
    // A null path authenticates the licences the store holds and leaves it
    // as it is. caller names the program that asks; reserved is 0.
    // *authUrl (the caller sets it to null) receives any address the server
    // names, also on failure, as a UTF-16 string from CoTaskMemAlloc that the
    // caller frees with CoTaskMemFree. Progress and stop as Backup does it.
    // DEXRIGHTS_E_BADBACKUP, DEXRIGHTS_E_AUTHENTICATION (the server could not
    // be reached or refused), DEXRIGHTS_E_STORE, E_ABORT; the store is changed
    // only on S_OK.
    virtual HRESULT Restore(const char16_t* path, const char16_t* caller, std::int32_t reserved, char16_t** authUrl,
                            const IID* sinkIid, IDexProgressSink* sink) = 0;

protected:
    ~IDexRightsRestore() = default;
};
