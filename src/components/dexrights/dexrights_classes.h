// The classes the dexrights library serves, each made by one function that
// hands the new object out as interface iid (the way a factory's
// CreateInstance does, without the outer object).
#pragma once

#include "platform/com.h"

HRESULT CreateRightsQuery(const IID& iid, void** object);
HRESULT CreateRightsBackup(const IID& iid, void** object);
HRESULT CreateRightsRestore(const IID& iid, void** object);
