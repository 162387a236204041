// The rights restore of the wizard context: the rights-restore component
// authenticates the restored rights information with the server and gives it
// back to the Korvale application.
#include "app/wizard_context.h"

#include "components/dexrights_restore.h"
#include "platform/utf16.h"
#include "rights/dex_progress_sink.h"

namespace {

constexpr char16_t kCallerName[] = u"KORVALE_BACKUP_WIZARD";

}  // namespace

HRESULT CWizardContext::RestoreRights()
{
    void* object = nullptr;
    HRESULT hr = platform::CoCreateInstance(CLSID_DexRightsRestore, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IDexRightsRestore, &object);
    if (FAILED(hr))
        return hr;
    auto* component = static_cast<IDexRightsRestore*>(object);
    const std::u16string path = platform::Utf8ToUtf16(m_strRightsFile);
    char16_t* authUrl = nullptr;
    hr = component->Restore(m_strRightsFile.empty() ? nullptr : path.c_str(), kCallerName, 0, &authUrl,
                            &IID_IDexProgressSink, m_pRightsSink);
    if (authUrl) {
        m_strAuthUrl = platform::Utf16ToUtf8(authUrl);
        platform::CoTaskMemFree(authUrl);
    }
    component->Release();
    return SUCCEEDED(hr) ? S_OK : hr;
}
