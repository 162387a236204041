// The rights backup: the rights-backup component writes the rights
// information into the rights backup file.
#include "rights/rights_operations.h"

#include "interfaces/dexrights_backup.h"
#include "platform/com_ptr.h"
#include "platform/utf16.h"
#include "interfaces/dex_progress_sink.h"

HRESULT RightsOperations::Backup(const std::string& rightsFile) const
{
    if (rightsFile.empty())
        return E_FAIL;
    ComPtr<IDexRightsBackup> component;
    HRESULT hr = platform::CreateInProcess(CLSID_DexRightsBackup, IID_IDexRightsBackup, component);
    if (FAILED(hr))
        return hr;
    const std::u16string path = platform::Utf8ToUtf16(rightsFile);
    hr = component->Backup(path.c_str(), &IID_IDexProgressSink, m_pSink);
    return SUCCEEDED(hr) ? S_OK : hr;
}
