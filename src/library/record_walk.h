// The walk over a record set that every user of the database makes.
#pragma once

#include "components/wenshelf/wenshelf.h"

#include <string>

// Calls visit(value) with the property of every record, in order; a visit
// may change the current record. Only IsEOF's 1 means "on a record".
template <typename Visit>
void WalkRecords(CWenRecordSet& records, std::int32_t property, Visit&& visit)
{
    records.OpenAll();
    std::string value;
    while (records.IsEOF() == 1) {
        value.clear();
        records.GetProperty(property, value);
        visit(value);
        records.MoveNext();
    }
}
