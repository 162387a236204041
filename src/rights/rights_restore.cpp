// The rights restore: the rights-restore component authenticates the
// restored rights information with the server and gives it back to the
// Korvale application.
#include "rights/rights_operations.h"

#include "interfaces/dexrights_restore.h"
#include "platform/com_ptr.h"
#include "platform/utf16.h"
#include "interfaces/dex_progress_sink.h"

namespace {

constexpr char16_t kCallerName[] = u"KORVALE_BACKUP_WIZARD";

}  // namespace

HRESULT RightsOperations::Restore(const std::string& rightsFile)
{
    ComPtr<IDexRightsRestore> component;
    HRESULT hr = platform::CreateInProcess(CLSID_DexRightsRestore, IID_IDexRightsRestore, component);
    if (FAILED(hr))
        return hr;
    const std::u16string path = platform::Utf8ToUtf16(rightsFile);
    char16_t* authUrl = nullptr;
    hr = component->Restore(rightsFile.empty() ? nullptr : path.c_str(), kCallerName, 0, &authUrl,
                            &IID_IDexProgressSink, m_pSink);
    if (authUrl) {
        m_strAuthUrl = platform::Utf16ToUtf8(authUrl);
        platform::CoTaskMemFree(authUrl);
    }
    return SUCCEEDED(hr) ? S_OK : hr;
}
