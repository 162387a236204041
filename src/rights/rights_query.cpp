// Whether the installation holds rights information a backup can save.
#include "rights/rights_operations.h"

#include "interfaces/dexrights_query.h"
#include "platform/com_ptr.h"

#include <cstdint>

bool RightsOperations::HasRightsInfo()
{
    std::int32_t count = 0;
    ComPtr<IDexRightsQuery> query;
    if (SUCCEEDED(platform::CreateInProcess(CLSID_DexRightsQuery, IID_IDexRightsQuery, query)))
        query->HasRightsInfo(&count);
    return count != 0;
}
