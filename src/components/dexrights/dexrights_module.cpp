// The entry point of the dexrights library: the classes it serves.
#include "platform/com_object.h"
#include "interfaces/dexrights_backup.h"
#include "components/dexrights/dexrights_classes.h"
#include "interfaces/dexrights_query.h"
#include "interfaces/dexrights_restore.h"

namespace {

// A class can be reached through DllGetClassObject only if it has a row here, pairing its
// identifier with the function that makes it.
const ServedClass kServedClasses[] = {
    {CLSID_DexRightsQuery, &CreateRightsQuery},
    {CLSID_DexRightsBackup, &CreateRightsBackup},
    {CLSID_DexRightsRestore, &CreateRightsRestore},
};

}  // namespace

// C linkage and default visibility keep the name unmangled and exported, so it can be looked up by
// name.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** object)
{
    return GetClassObject(kServedClasses, clsid, iid, object);
}
