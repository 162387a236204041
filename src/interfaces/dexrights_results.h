// The results by which the rights components report their own failures
// (interface-specific codes, facility 4); E_ABORT when the progress sink asked
// them to stop, E_POINTER and E_NOINTERFACE for bad arguments.
#pragma once

#include "platform/com.h"

// Authentication with the server failed: it could not be reached, did not
// answer in time, or refused the licences. Worth trying again.
constexpr HRESULT DEXRIGHTS_E_AUTHENTICATION = HRESULT(0x80040F10u);
// The rights backup file is missing, damaged or no rights backup file.
constexpr HRESULT DEXRIGHTS_E_BADBACKUP = HRESULT(0x80040F11u);
// The rights store is not configured, cannot be read or cannot be written.
constexpr HRESULT DEXRIGHTS_E_STORE = HRESULT(0x80040F12u);
// The rights backup file cannot be written.
constexpr HRESULT DEXRIGHTS_E_WRITE = HRESULT(0x80040F13u);
