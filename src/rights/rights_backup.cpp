// The rights backup of the wizard context: the rights-backup component writes
// the rights information into the rights backup file.
#include "app/wizard_context.h"

#include "components/dexrights_backup.h"
#include "platform/utf16.h"
#include "rights/dex_progress_sink.h"

HRESULT CWizardContext::BackupRights()
{
    if (m_strRightsFile.empty())
        return E_FAIL;
    void* object = nullptr;
    HRESULT hr = platform::CoCreateInstance(CLSID_DexRightsBackup, nullptr, CLSCTX_INPROC_SERVER, IID_IDexRightsBackup,
                                            &object);
    if (FAILED(hr))
        return hr;
    auto* component = static_cast<IDexRightsBackup*>(object);
    const std::u16string path = platform::Utf8ToUtf16(m_strRightsFile);
    hr = component->Backup(path.c_str(), &IID_IDexProgressSink, m_pRightsSink);
    component->Release();
    return SUCCEEDED(hr) ? S_OK : hr;
}
