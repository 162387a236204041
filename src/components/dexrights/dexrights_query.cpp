/*
 * Tells a caller how many licences the rights store holds; the store is read anew at each call, so
 * no count is kept between calls.
 */
#include "platform/com_object.h"
#include "components/dexrights/dexrights_classes.h"
#include "interfaces/dexrights_query.h"
#include "components/rights_store/rights_store.h"

#include <vector>

namespace {

class RightsQuery final : public ComObject<IDexRightsQuery> {
public:
    RightsQuery() : ComObject(IID_IDexRightsQuery) {}

    // A missing, empty or damaged store holds no licences.
    HRESULT HasRightsInfo(std::int32_t* count) override
    {
        if (!count)
            return E_POINTER;
        std::vector<rights_store::Licence> licences;
        rights_store::Load(rights_store::StorePath(), licences);
        *count = std::int32_t(licences.size());
        return S_OK;
    }
};

}  // namespace

HRESULT CreateRightsQuery(const IID& iid, void** object)
{
    // With std::nothrow a failed allocation arrives as null and not as an exception.
    return HandOut(new (std::nothrow) RightsQuery, iid, object);
}
