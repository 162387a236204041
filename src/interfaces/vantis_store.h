// What the wrapper library asks of the database component: the SQLite
// connection behind an open database. Private to the stand-in components.
#pragma once

#include "platform/com.h"

struct sqlite3;

// {6E1D5B71-0C2A-4F5E-9B7D-3A1C2E4F5A13}
constexpr IID IID_IVantisStore = {0x6E1D5B71, 0x0C2A, 0x4F5E, {0x9B, 0x7D, 0x3A, 0x1C, 0x2E, 0x4F, 0x5A, 0x13}};

class IVantisStore : public IUnknown {
public:
    // The open connection, or null when the database is not open.
    virtual sqlite3* Handle() = 0;
    // Begins the transaction that changes join until Close commits them.
    virtual bool BeginChanges() = 0;

protected:
    ~IVantisStore() = default;
};
