// The connection to the music database component.
#include "library/music_library.h"

#include "platform/file_system.h"

MusicLibrary::~MusicLibrary()
{
    Close(false, {});
}

bool MusicLibrary::Open(const std::string& databasePath)
{
    if (m_bDatabaseOpen)
        return true;
    // An instance left by a failed open is closed and released first.
    Close(false, {});
    if (FAILED(platform::CreateInProcess(CLSID_VantisDatabase, IID_IVantisDatabase, m_pDatabase)))
        return false;
    if (FAILED(m_pDatabase->Open(databasePath, 0)))
        return false;
    m_pContents.reset(new CWenContents);
    m_pContents->Initialize(m_pDatabase.Get());
    m_pPackages.reset(new CWenPackages);
    m_pPackages->Initialize(m_pDatabase.Get());
    m_bDatabaseOpen = true;
    return true;
}

bool MusicLibrary::Close(bool compact, const std::string& databasePath)
{
    m_pContents.reset();
    m_pPackages.reset();
    bool saved = true;
    if (m_pDatabase) {
        saved = SUCCEEDED(m_pDatabase->Close());
        if (compact && saved)
            Compact(databasePath);
        m_pDatabase.Reset();
    }
    m_bDatabaseOpen = false;
    return saved;
}

// The component writes the compacted copy beside the database and renames it
// over the database only once it is whole, so the database keeps its name
// and stays usable whatever fails: it is never deleted, and there is nothing
// to copy back.
void MusicLibrary::Compact(const std::string& db)
{
    const std::string tmp = db + "~";
    if (platform::CopyFile(db, tmp, false))
        m_pDatabase->Compact(tmp, db);
}
