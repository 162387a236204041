/*
 * Checks a rights backup file, or restores from one. Restore reads the licences from the backup,
 * or from the store when no path is given, has their identifiers authenticated if a server is set,
 * and writes the store last. The progress steps 0, 40, 80 and 100 lie between these stages and are
 * also the points where the caller can stop the run.
 */
#include "platform/com_object.h"
#include "components/dexrights/dexrights_classes.h"
#include "components/dexrights/dexrights_progress.h"
#include "interfaces/dexrights_restore.h"
#include "interfaces/dexrights_results.h"
#include "components/dexrights/rights_authentication.h"
#include "components/rights_store/rights_backup_file.h"
#include "components/rights_store/rights_store.h"
#include "platform/utf16.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using rights_authentication::Outcome;

std::vector<std::string> IdsOf(const std::vector<rights_store::Licence>& licences)
{
    std::vector<std::string> ids;
    for (const rights_store::Licence& licence : licences)
        ids.push_back(licence.id);
    return ids;
}

// A copy of text from the task allocator, for the caller to free.
char16_t* HandBack(const std::string& text)
{
    const std::u16string wide = platform::Utf8ToUtf16(text);
    // One unit more than the text, for the closing zero: 3 units need (3 + 1) * 2 = 8 bytes.
    auto* copy = static_cast<char16_t*>(platform::CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
    if (copy)
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
    return copy;
}

class RightsRestore final : public ComObject<IDexRightsRestore> {
public:
    RightsRestore() : ComObject(IID_IDexRightsRestore) {}

    // The count is written only on success; after an error the caller's variable is unchanged.
    HRESULT CheckBackup(const char16_t* path, std::int32_t* licences) override
    {
        if (!path || !licences)
            return E_POINTER;
        std::vector<rights_store::Licence> found;
        if (!rights_backup::Read(platform::Utf16ToUtf8(path), found))
            return DEXRIGHTS_E_BADBACKUP;
        *licences = std::int32_t(found.size());
        return S_OK;
    }

    HRESULT Restore(const char16_t* path, const char16_t* caller, std::int32_t reserved, char16_t** authUrl,
                    const IID* sinkIid, IDexProgressSink* sink) override
    {
        // Checked and cleared first, so that after each later error the caller finds either null
        // or a string to free.
        if (!authUrl)
            return E_POINTER;
        *authUrl = nullptr;
        if (reserved != 0)
            return E_INVALIDARG;
        ProgressReport progress(sinkIid, sink);
        if (!progress.Usable())
            return E_NOINTERFACE;
        if (!progress.Step(0))
            return E_ABORT;

        const std::string store = rights_store::StorePath();
        std::vector<rights_store::Licence> licences;
        if (path) {
            if (!rights_backup::Read(platform::Utf16ToUtf8(path), licences))
                return DEXRIGHTS_E_BADBACKUP;
            // Found out before the server is asked, since the licences could not be saved
            // afterwards.
            if (store.empty())
                return DEXRIGHTS_E_STORE;
        } else if (!rights_store::Load(store, licences)) {
            return DEXRIGHTS_E_STORE;
        }
        if (!progress.Step(40))
            return E_ABORT;

        // This initial value stands when no server address is set; the exchange is then left out.
        rights_authentication::Answer answer{Outcome::Authenticated, std::nullopt};
        const std::string server = rights_authentication::ServerAddress();
        if (!server.empty())
            answer =
                rights_authentication::Authenticate(server, caller ? platform::Utf16ToUtf8(caller) : "",
                                                    IdsOf(licences), [&progress] { return progress.StillWanted(); });
        // A stop asked for while the server was busy wins over its answer.
        if (answer.outcome == Outcome::Stopped || !progress.Step(80))
            return E_ABORT;
        // The order of the tests matters. A failed authentication skips both the last step and the
        // save, and step 100 is asked before Save, so a run that ends with E_ABORT has left the
        // store as it was. Without a path the licences came from the store and are not written
        // back.
        HRESULT hr = S_OK;
        if (answer.outcome != Outcome::Authenticated)
            hr = DEXRIGHTS_E_AUTHENTICATION;
        else if (!progress.Step(100))
            return E_ABORT;
        else if (path && !rights_store::Save(store, licences))
            hr = DEXRIGHTS_E_STORE;
        // The address is handed out after a failed authentication too. Running out of memory is
        // reported only if nothing failed before, so that it does not hide the first error.
        if (answer.url) {
            *authUrl = HandBack(*answer.url);
            if (!*authUrl && SUCCEEDED(hr))
                hr = E_OUTOFMEMORY;
        }
        return hr;
    }
};

}  // namespace

HRESULT CreateRightsRestore(const IID& iid, void** object)
{
    return HandOut(new (std::nothrow) RightsRestore, iid, object);
}
