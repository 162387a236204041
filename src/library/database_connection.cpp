// The music database connection of the wizard context.
#include "app/wizard_context.h"

#include "components/wenshelf.h"
#include "platform/file_system.h"

bool CWizardContext::OpenMusicDatabase()
{
    if (m_bDatabaseOpen)
        return true;
    void* object = nullptr;
    if (FAILED(platform::CoCreateInstance(CLSID_VantisDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_IVantisDatabase,
                                          &object)))
        return false;
    m_pDatabase = static_cast<IVantisDatabase*>(object);
    if (FAILED(m_pDatabase->Open(m_strDatabasePath, 0)))
        return false;
    m_pContents = new CWenContents;
    m_pContents->Initialize(m_pDatabase);
    m_pPackages = new CWenPackages;
    m_pPackages->Initialize(m_pDatabase);
    m_bDatabaseOpen = true;
    return true;
}

bool CWizardContext::CloseMusicDatabase(bool compact)
{
    if (m_pContents) {
        m_pContents->Uninitialize();
        delete m_pContents;
        m_pContents = nullptr;
    }
    if (m_pPackages) {
        m_pPackages->Uninitialize();
        delete m_pPackages;
        m_pPackages = nullptr;
    }
    if (m_pDatabase) {
        m_pDatabase->Close();
        if (compact) {
            const std::string& db = m_strDatabasePath;
            const std::string tmp = db + "~";
            if (platform::CopyFile(db, tmp, false)) {
                platform::DeleteFile(db);
                if (FAILED(m_pDatabase->Compact(tmp, db)))
                    platform::CopyFile(tmp, db, false);
            }
        }
        m_pDatabase->Release();
        m_pDatabase = nullptr;
    }
    m_bDatabaseOpen = false;
    return true;
}
